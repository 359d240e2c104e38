// --trust: the trust verdict of every installed application, then the time
// the scan and the printing took.
#include "shell/Reports.hpp"

#include "apps/AppTrust.hpp"
#include "platform/Text.hpp"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string_view>

namespace CLI {

// Every label is a string literal, so the returned view stays valid after the call.
std::string_view trustLabel(AppTrust::Level level) {
  switch (level) {
    case AppTrust::Level::adware: return "Logiciel publicitaire connu";
    case AppTrust::Level::unsigned_: return "Non signée";
    case AppTrust::Level::local: return "Signature locale";
    case AppTrust::Level::signed_: return "Signée, non validée par Apple";
    case AppTrust::Level::apple: return "Validée par Apple";
  }
  // Reached only by a value outside the listed levels, which then reads as unsigned.
  return "Non signée";
}

void trust(std::ostream& out) {
  // A steady clock ignores changes to the system time, so the elapsed time cannot come out
  // negative.
  const auto start = std::chrono::steady_clock::now();
  for (const AppTrust& app : AppTrustScanner::scan()) {
    out << '[' << trustLabel(app.level) << "] " << platform::text::shownText(app.name) << " \u2014 "
        << platform::text::shownText(app.detail) << '\n';
  }
  // Fractional seconds, so 1234 ms is 1.234 here and prints as "1.23 s".
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char line[64];
  std::snprintf(line, sizeof line, "%.2f s", seconds);
  out << line << '\n';
}

}  // namespace CLI
