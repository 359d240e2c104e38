/*
 * Finds newer versions through the update feeds that applications declare. Applications with an
 * https feed are collected first, all feeds are requested together, and each answer is scanned as
 * plain text for version tags, without an XML parser. The best stable version is then compared
 * with the installed one. Applications, requests and answers are tied together by index alone, so
 * these vectors must keep the same order. The only changing shared state is the time-out override,
 * held in an atomic.
 */
#include "apps/UpdateScanner.hpp"

#include "engine/ToolActions.hpp"
#include "platform/Bundle.hpp"
#include "platform/Http.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

namespace {

constexpr std::chrono::milliseconds kFeedTimeout{8000};
// A negative value means no override; 0 is a real override and is passed on as such.
std::atomic<long long> gFeedTimeoutMs{-1};

std::chrono::milliseconds feedTimeout() {
  long long ms = gFeedTimeoutMs.load();
  return ms >= 0 ? std::chrono::milliseconds(ms) : kFeedTimeout;
}

// Values of the element form: "<TAG>" + a run without "<" + "</TAG>". The run
// stops at the first "<", so the next opening tag is searched from there:
// one pass over the text.
void elementValues(std::string_view text, std::string_view tag, std::vector<std::string>& out) {
  // The opening tag is matched with its ">", so an element that carries attributes is not found in
  // this form. In "<v>1.2</v>" the value starts at 3 and the next "<" is at 6, which gives "1.2".
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  std::size_t from = 0;
  while ((from = text.find(open, from)) != std::string_view::npos) {
    const std::size_t start = from + open.size();
    std::size_t end = text.find('<', start);
    if (end == std::string_view::npos) return;
    // The run must be non-empty and end at the closing tag of this same tag; any other "<" rejects
    // it.
    if (end > start && text.compare(end, close.size(), close) == 0) {
      out.emplace_back(text.substr(start, end - start));
      from = end + close.size();
    } else {
      // Resuming at the "<" itself keeps a tag that opens right there: "<v><v>2</v>" still gives
      // "2". The position always moves past the opening tag, so the loop ends.
      from = end;
    }
  }
}

// Values of the attribute form: TAG + "=\"" + a run without '"' + '"'.
void attributeValues(std::string_view text, std::string_view tag, std::vector<std::string>& out) {
  const std::string open = std::string(tag) + "=\"";
  std::size_t from = 0;
  while ((from = text.find(open, from)) != std::string_view::npos) {
    const std::size_t start = from + open.size();
    std::size_t end = text.find('"', start);
    // With no quote left in the text, no later value could be complete either.
    if (end == std::string_view::npos) return;
    if (end > start) {
      out.emplace_back(text.substr(start, end - start));
      from = end + 1;
    } else {
      from = start;  // an empty value: the closing quote may open the next match
    }
  }
}

// The markers are looked for anywhere in the lowered text, so "2.0-RC1" is turned down through
// "rc".
bool isPreRelease(const std::string& value) {
  static constexpr std::array<std::string_view, 5> kMarkers = {"beta", "alpha", "rc", "pre", "dev"};
  const std::string lower = platform::text::lower(value);
  return std::any_of(kMarkers.begin(), kMarkers.end(),
                     [&](std::string_view m) { return lower.find(m) != std::string::npos; });
}

// The newest acceptable value: a later value replaces the running maximum
// unless the maximum compares greater or the texts are equal, so among equal
// versions the last one wins.
std::optional<std::string> newest(std::string_view text, std::string_view tag) {
  std::optional<std::string> best;
  for (std::string& value : UpdateScanner::tagValues(text, tag)) {
    if (isPreRelease(value)) continue;
    // The values belong to the temporary list that the loop keeps alive, so the winner can be
    // moved out instead of copied.
    if (!best || (ToolActions::compareNumeric(*best, value) <= 0 && *best != value)) best = std::move(value);
  }
  return best;
}

struct Candidate {
  std::string name;
  std::string path;
  std::string shortVersion;
  std::string build;
  std::string feed;
};

// Only bundles at the top level with an https feed are kept, so every candidate leads to exactly
// one request.
std::vector<Candidate> feedApplications() {
  std::vector<Candidate> out;
  for (const platform::DirEntry& entry : platform::listFolder(platform::systemPath("/Applications"))) {
    if (platform::pathExtension(entry.name) != "app") continue;
    const auto bundle = platform::openBundle(entry.path);
    if (!bundle) continue;
    const auto feed = bundle->string("SUFeedURL");
    if (!feed || !platform::http::isHttpsAddress(*feed)) continue;
    Candidate c;
    c.name = std::string(platform::deletingPathExtension(entry.name));
    c.path = entry.path;
    // A bundle without a version counts as "0", which lets a higher version in its feed be
    // offered.
    c.shortVersion = bundle->string("CFBundleShortVersionString").value_or("0");
    c.build = bundle->string("CFBundleVersion").value_or("0");
    c.feed = *feed;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

// These labels do more than show: fromRawValue reads them back, id() builds on them and the
// journal stores them, so changing one changes all three.
std::string_view UpdateItem::rawValue(Source source) {
  switch (source) {
    case Source::cask:
      return "Appli Homebrew";
    case Source::formula:
      return "Outil Homebrew";
    case Source::sparkle:
      break;
  }
  return "Mise à jour intégrée";
}

std::string_view UpdateItem::caseName(Source source) {
  switch (source) {
    case Source::cask:
      return "cask";
    case Source::formula:
      return "formula";
    case Source::sparkle:
      break;
  }
  return "sparkle";
}

std::optional<UpdateItem::Source> UpdateItem::fromRawValue(std::string_view text) {
  // Each source is tried against its own label, so a new source must be added to this list to be
  // readable.
  for (Source s : {Source::cask, Source::formula, Source::sparkle}) {
    if (rawValue(s) == text) return s;
  }
  return std::nullopt;
}

// The label keeps a cask and a formula of the same name apart: "Appli Homebrewx" and "Outil
// Homebrewx" for a package named "x".
std::string UpdateItem::id() const { return std::string(rawValue(source)) + name; }

namespace UpdateScanner {

// Attribute values come last, which matters to newest: between versions that compare equal, the
// later one wins.
std::vector<std::string> tagValues(std::string_view text, std::string_view tag) {
  std::vector<std::string> out;
  elementValues(text, tag, out);
  attributeValues(text, tag, out);
  return out;
}

// A build version is required even when a short version is present. Each of the two is the maximum
// over the whole feed, worked out on its own.
std::optional<FeedVersions> latestVersion(std::string_view feed) {
  if (ToolActions::toValidUtf8(feed) != feed) return std::nullopt;
  auto build = newest(feed, "sparkle:version");
  if (!build) return std::nullopt;
  return FeedVersions{newest(feed, "sparkle:shortVersionString"), std::move(*build)};
}

std::vector<UpdateItem> sparkle() {
  std::vector<Candidate> apps = feedApplications();
  std::vector<platform::http::Request> requests;
  requests.reserve(apps.size());
  for (const Candidate& app : apps) {
    platform::http::Request r;
    r.url = app.feed;
    r.timeout = feedTimeout();
    r.maxBytes = platform::http::kFeedCap;
    r.headers = {"User-Agent: Zelvan Clean"};
    requests.push_back(std::move(r));
  }
  std::vector<platform::http::Response> answers = platform::http::performAll(requests);

  std::vector<std::size_t> order(apps.size());
  // Indices are sorted rather than the answers, because the index is what leads back to the
  // application. Finish orders 2, 0, 1 give the sequence 1, 2, 0.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return answers[a].finishOrder < answers[b].finishOrder; });

  std::vector<UpdateItem> out;
  for (std::size_t i : order) {
    // The status is not examined: whatever body came back is read.
    if (!answers[i].ok) continue;
    const auto versions = latestVersion(answers[i].body);
    if (!versions) continue;
    const Candidate& app = apps[i];
    // Like is compared with like: short versions when the feed has one, builds otherwise. With 1.2
    // (build 120) installed and a feed that gives only build 130, 130 is compared with 120, and
    // the record shows 1.2 and 130.
    const bool newer = versions->shortVersion
                           ? ToolActions::compareNumeric(*versions->shortVersion, app.shortVersion) > 0
                           : ToolActions::compareNumeric(versions->build, app.build) > 0;
    if (!newer) continue;
    UpdateItem item;
    item.name = app.name;
    item.installed = app.shortVersion;
    item.latest = versions->shortVersion.value_or(versions->build);
    item.source = UpdateItem::Source::sparkle;
    item.appURL = app.path;
    out.push_back(std::move(item));
  }
  return out;
}

void setFeedTimeoutForTests(std::optional<std::chrono::milliseconds> timeout) {
  // No value stores -1, which brings the default time-out back.
  gFeedTimeoutMs.store(timeout ? static_cast<long long>(timeout->count()) : -1);
}

}  // namespace UpdateScanner
