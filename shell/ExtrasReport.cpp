// --extras: the outdated Homebrew applications, the applications with a newer
// version on their own update feed, the privacy traces and the size of a
// quick clean.
#include "shell/Reports.hpp"

#include "apps/UpdateScanner.hpp"
#include "engine/Files.hpp"
#include "engine/Privacy.hpp"
#include "platform/Counts.hpp"
#include "platform/Text.hpp"
#include "shell/Automation.hpp"

#include <ostream>
#include <semaphore>
#include <thread>

namespace CLI {

namespace {

using platform::text::shownText;

// "[maj] name installed → latest": every piece comes from elsewhere.
std::string updateLine(const UpdateItem& item) {
  return "[maj] " + shownText(item.name) + ' ' + shownText(item.installed) + " \u2192 " + shownText(item.latest);
}

}  // namespace

void extras(std::ostream& out) {
  // Homebrew: casks only; formulae are never printed.
  for (const UpdateItem& item : UpdateScanner::homebrew()) {
    if (item.source != UpdateItem::Source::cask) continue;
    out << updateLine(item) << '\n';
  }

  // The feeds are fetched on a thread of their own while this one waits.
  std::binary_semaphore done(0);
  std::thread feeds([&] {
    for (const UpdateItem& item : UpdateScanner::sparkle()) {
      out << updateLine(item) << " (intégrée)\n";
    }
    done.release();
  });
  done.acquire();
  feeds.join();

  for (const PrivacyItem& trace : PrivacyScanner::scan()) {
    out << "[vie privée] " << shownText(trace.title) << " : " << Files::byteFormatter(trace.size) << ", "
        << platform::text::counted(trace.files.size(), "fichier", "fichiers") << (trace.blocked() ? " (appli ouverte)" : "") << '\n';
  }

  out << "Nettoyage rapide possible : " << Files::byteFormatter(QuickClean::preview()) << '\n';
}

}  // namespace CLI
