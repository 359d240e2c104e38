#pragma once
// Privacy traces: the records of the user's activity that can be erased
// without touching the user's data — browsing histories (Safari and six
// Chromium-family browsers), the system's recent-items lists, the download
// registry and the shell and interpreter histories. Cookies, saved passwords
// and bookmarks are never part of a trace: only fixed history file names are
// ever listed.
#include "engine/Safety.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One trace: a group of files erased together. Identified by its title.
struct PrivacyItem {
  std::string title;                       // shown to the user; unique among traces
  std::string detail;                      // what is erased and what stays (French)
  std::string icon;                        // system symbol name
  std::vector<std::string> files;          // every file of the trace; each existed at scan time
  std::optional<std::string> blockingApp;  // the application using these files; none for system traces
  std::int64_t size = 0;                   // allocated bytes of `files` at scan time
  bool checked = true;                     // chosen for erasing

  // True when the blocking application is running now (read afresh at every
  // call): a running bundle whose localized name equals `blockingApp`, or, on
  // this machine, a process carrying one of the browser's own process names.
  bool blocked() const;
};

namespace PrivacyScanner {

// The traces that exist, in fixed order: Safari, the Chromium-family browsers
// (Google Chrome, Brave Browser, Microsoft Edge, Arc, Vivaldi, Opera), recent
// items, the download registry, the terminal history. A trace none of whose
// files exists is left out. Never fails.
std::vector<PrivacyItem> scan();

// The existing history files of every profile ("Default", "Profile N") of
// one Chromium-family browser, whose support folder is given relative to
// ~/Library/Application Support. Profile by profile, files in fixed order.
std::vector<std::string> chromium(const std::string& supportFolder);

// The paths at which something exists, in the given order.
std::vector<std::string> existing(const std::vector<std::string>& paths);

// Erases the files of the given traces whose application is not running at
// this moment, through the removal road, framed by the journal records
// "clean_start" and "clean_done" with reason "privacy". A blocked trace is
// skipped without an error text; only its title is journaled. `checked` is
// not looked at: the caller passes exactly the traces to erase.
Safety::Result clean(const std::vector<PrivacyItem>& items);

}  // namespace PrivacyScanner
