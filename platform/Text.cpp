/*
 * Checks, transforms, measures and formats UTF-8 text, mostly through ICU. Case mapping, counting
 * and date functions convert the bytes to ICU's UTF-16 string and back, while validation, repair
 * and display walk the bytes with U8_NEXT. Malformed input matters because the conversion to
 * UTF-16 replaces bad bytes, so lower, upper and characterCount test validity first and take a
 * byte-wise route when it fails. The functions that need an ICU service have a fallback: an empty
 * string for dates, the input for nfc, byte order for compareNames. State kept between calls is
 * limited to a constant French locale and one collator per thread.
 */
#include "platform/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace platform::text {

namespace {

bool isAscii(std::string_view s) {
  for (char c : s) {
    // The cast is needed because char may be signed, and bytes from 0x80 up would then compare as
    // negative.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}


// Changes A to Z only and copies all other bytes, so malformed sequences come out exactly as they
// went in.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

bool isValidUtf8(std::string_view s) {
  int32_t i = 0;
  const auto length = static_cast<int32_t>(s.size());
  while (i < length) {
    UChar32 c;
    // U8_NEXT moves i past at least one byte even on malformed input and then sets c negative, so
    // the loop always ends.
    U8_NEXT(s.data(), i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string repairUtf8(std::string_view s) {
  if (isValidUtf8(s)) return std::string(s);
  std::string out;
  int32_t i = 0;
  const auto length = static_cast<int32_t>(s.size());
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s.data(), i, length, c);
    // One mark stands for whatever U8_NEXT consumed in this step: a sequence cut short, such as E2
    // 82 before an "A", gives a single mark and the "A" is kept.
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s.data() + start, static_cast<std::size_t>(i - start));
    }
  }
  return out;
}

bool isHiddenControl(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// Counts code points while copying and remembers where to cut, so the input is read once. With
// limit 3, "abcd" sets cut to 2 before "c", reaches count 3 with "d" still unread, shrinks back to
// "ab" and gives "ab…"; "abc" ends the loop first and stays whole.
std::string shownText(std::string_view s, std::size_t limit) {
  static constexpr std::string_view kMark = "\xEF\xBF\xBD";  // U+FFFD
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  std::string out;
  out.reserve(s.size() + 3);
  std::size_t count = 0;
  std::size_t cut = 0;  // the size of `out` after limit - 1 characters
  int32_t i = 0;
  // ICU indexes with 32-bit integers, so the length is capped before the conversion.
  const auto length = static_cast<int32_t>(std::min<std::size_t>(s.size(), INT32_MAX));
  while (i < length) {
    // Tested before reading the next character: getting here means there is more text than the
    // limit allows. A limit of 0 gives an empty string without the ellipsis.
    if (count == limit) {
      out.resize(limit == 0 ? 0 : cut);
      if (limit > 0) out += kEllipsis;
      return out;
    }
    if (count + 1 == limit) cut = out.size();
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s.data(), i, length, c);
    if (c < 0 || isHiddenControl(static_cast<char32_t>(c))) {
      out += kMark;
    } else {
      out.append(s.data() + start, static_cast<std::size_t>(i - start));
    }
    ++count;
  }
  return out;
}

std::string shownPath(std::string_view path) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    // Empty names between slashes add nothing, so a leading, doubled or final "/" is kept. The
    // second pass over the joined text leaves the marks alone, since U+FFFD is not itself a hidden
    // control.
    out += shownText(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    out += '/';
    start = slash + 1;
  }
  return shownText(out, kShownLineLength);
}

// Valid UTF-8 mapped with ICU's French case rules.
static std::string frenchCase(std::string_view s, bool toUpper) {
  static const icu::Locale french("fr");
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  if (toUpper) {
    u.toUpper(french);
  } else {
    u.toLower(french);
  }
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string lower(std::string_view s) {
  // Malformed text must not reach frenchCase, whose conversion would turn the bad bytes into
  // U+FFFD instead of keeping them.
  if (isAscii(s) || !isValidUtf8(s)) return lowerAscii(s);
  return frenchCase(s, false);
}

std::string upper(std::string_view s) {
  // The result can be longer than the input, as "ß" becomes "SS", so callers cannot reuse byte
  // offsets across this call.
  if (isValidUtf8(s)) return frenchCase(s, true);
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::size_t characterCount(std::string_view s) {
  if (isAscii(s)) return s.size();
  if (!isValidUtf8(s)) {
    // Count the valid stretches by clusters and every stray byte as one.
    std::size_t n = 0, start = 0;
    int32_t i = 0;
    const auto length = static_cast<int32_t>(s.size());
    while (i < length) {
      const int32_t before = i;
      UChar32 c;
      U8_NEXT(s.data(), i, length, c);
      if (c < 0) {
        // The stretch before the bad bytes is valid, so the recursion goes one level deep. For
        // "ab", FF, "c": 2 + 1 at the bad byte, then 1 for the rest, 4 in all.
        n += characterCount(s.substr(start, static_cast<std::size_t>(before) - start)) + 1;
        start = static_cast<std::size_t>(i);
      }
    }
    return n + characterCount(s.substr(start));
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // Without a break iterator the count falls back to code points, where a decomposed accent counts
  // separately.
  if (U_FAILURE(status) || !it) return static_cast<std::size_t>(u.countChar32());
  it->setText(u);
  std::size_t n = 0;
  // Each call to next() gives the boundary that ends one cluster, so the number of boundaries
  // passed is the number of clusters.
  for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) ++n;
  return n;
}

std::string titleCase(std::string_view s) {
  std::string out;
  size_t start = 0;
  // The bound includes s.size() so that a text ending in a blank gets one last empty word and
  // leaves through the break. Runs of blanks are kept as they are.
  while (start <= s.size()) {
    size_t blank = s.find(' ', start);
    std::string_view word = s.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
    if (!word.empty()) {
      icu::UnicodeString u = icu::UnicodeString::fromUTF8(
          icu::StringPiece(word.data(), static_cast<int32_t>(word.size())));
      // The options treat the word as one unit and title-case exactly its first character, without
      // looking ahead for a letter: "(abc" stays "(abc", and a letter after a hyphen is
      // lower-cased.
      u.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT);
      // toUTF8String appends to out, which is what joins the words.
      u.toUTF8String(out);
    }
    if (blank == std::string_view::npos) break;
    out += ' ';
    start = blank + 1;
  }
  return out;
}

std::string frenchDate(std::chrono::system_clock::time_point when, std::string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString upattern = icu::UnicodeString::fromUTF8(
      icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
  icu::SimpleDateFormat format(upattern, icu::Locale("fr"), status);
  if (U_FAILURE(status)) return {};
  // The machine's zone as it is now (ICU would otherwise keep the first one).
  format.adoptTimeZone(icu::TimeZone::detectHostTimeZone());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
  icu::UnicodeString text;
  // UDate counts milliseconds since 1970, hence the conversion of the clock's own unit.
  format.format(static_cast<UDate>(ms.count()), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string frenchMediumDateShortTime(std::chrono::system_clock::time_point when) {
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale("fr")));
  if (!format) return {};
  // The formatter takes ownership of the zone, which is detected anew on each call so that a
  // changed machine zone is followed.
  format->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
  icu::UnicodeString text;
  format->format(static_cast<UDate>(ms.count()), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string nfc(std::string_view s) {
  // ASCII is already in composed form, so it is returned without asking ICU.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(s);
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || normalizer == nullptr) return std::string(s);
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  normalizer->normalizeUTF8(0, icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), sink, nullptr, status);
  if (U_FAILURE(status)) return std::string(s);
  return out;
}

int compareNames(std::string_view a, std::string_view b) {
  // A collator is not safe for concurrent use: one per thread.
  thread_local std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale("fr"), status));
    if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
    c->setStrength(icu::Collator::SECONDARY);
    // A separate status keeps a failure here from discarding the collator: only the numeric
    // ordering would be lost.
    UErrorCode numeric = U_ZERO_ERROR;  // without it digits compare one by one
    c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, numeric);
    return c;
  }();
  // If creation failed, the pointer stays null for the life of the thread and each comparison
  // there uses byte order, so one sort never mixes two orders for this reason.
  if (!collator) return a.compare(b);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                   icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  if (U_FAILURE(status)) return a.compare(b);
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

}  // namespace platform::text
