#pragma once
// Text rules that must not depend on the machine's locale: lower-casing
// follows ICU's French rules.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

// Lower-cases UTF-8 text with ICU (locale "fr"). ASCII text takes a fast path;
// bytes that are not valid UTF-8 are kept as they are.
std::string lower(std::string_view s);

// Upper-cases UTF-8 text with ICU's French rules ("Ma clé" gives "MA CLÉ");
// bytes that are not valid UTF-8 are kept as they are.
std::string upper(std::string_view s);

// Characters of a UTF-8 text as a reader counts them: extended grapheme
// clusters (a letter with its accents, also decomposed, is one; an emoji
// sequence is one). ASCII takes a fast path; a byte that is not valid UTF-8
// counts as one character.
std::size_t characterCount(std::string_view s);

// Title case word by word with ICU's root rules (never the machine's
// locale): in each blank-separated word the first character is upper-cased
// (title-cased) and the others lower-cased. "my LOCAL server" gives
// "My Local Server".
std::string titleCase(std::string_view s);
// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view s);

// The text with every byte that is not part of well-formed UTF-8 replaced by
// U+FFFD, so it can be shown or journaled.
std::string repairUtf8(std::string_view s);

// Outside text (a file, bundle, process or launch-item name, a label or a
// version read from elsewhere) as a report line may show it. Bytes that are
// not well-formed UTF-8, control characters (C0 with line feed, tab,
// carriage return, escape and bell; DEL; C1) and bidirectional controls
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) each become
// the visible mark U+FFFD, so the text can neither start a line of its own
// nor drive the terminal. A text of more than `limit` characters (code
// points) keeps its first limit - 1 and ends with "…", `limit` in all.
inline constexpr std::size_t kShownNameLength = 200;
// The cap of a whole path, and of a sentence of the program that carries
// names already cut to kShownNameLength.
inline constexpr std::size_t kShownLineLength = 2000;
std::string shownText(std::string_view text, std::size_t limit = kShownNameLength);
// A path the same way: each "/"-separated name is cut like a name, the whole
// to kShownLineLength.
std::string shownPath(std::string_view path);

// True for the characters shownText replaces by its mark.
bool isHiddenControl(char32_t c);

// Formats a moment with an ICU date pattern ("d MMMM", "EEEE d MMMM y HH:mm")
// in French, in the machine's time zone: "3 mars".
std::string frenchDate(std::chrono::system_clock::time_point when, std::string_view pattern);

// A moment as French text in ICU's medium date style followed by its short
// time style ("17 déc. 2026, 05:03"), in the machine's time zone.
std::string frenchMediumDateShortTime(std::chrono::system_clock::time_point when);

// A moment relative to `now` in French, long numeric style, in the largest
// calendar unit (year, month, week, day, hour, minute, second) whose
// difference is not zero, counted in the machine's time zone: "il y a
// 5 minutes", "dans 3 jours". A moment not after `now` reads in the past
// form ("il y a 0 seconde").
std::string relativeDate(std::chrono::system_clock::time_point when,
                         std::chrono::system_clock::time_point now);

// The canonical composed form (NFC) of UTF-8 text, so that a decomposed "é"
// compares equal to the composed one.
std::string nfc(std::string_view s);
// Compares two names as a file manager orders them: ICU's French collator,
// case ignored (secondary strength: accents count, case does not), digits
// read as numbers ("App2" before "App10"): negative, 0 or positive. Every
// list sorted by name uses it. Thread-safe.
int compareNames(std::string_view a, std::string_view b);

}  // namespace platform::text
