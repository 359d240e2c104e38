#include "shell/CommandLine.hpp"

#include "engine/Journal.hpp"
#include "shell/Automation.hpp"
#include "shell/DesktopApp.hpp"
#include "shell/RenameMigration.hpp"
#include "shell/Reports.hpp"
#include "shell/ScanReport.hpp"
#include "shell/SelfTest.hpp"
#include "shell/Snapshot.hpp"
#include "shell/Signals.hpp"

#include <algorithm>
#include <iostream>

namespace CLI {

const std::vector<Option>& options() {
  static const std::vector<Option> kOptions = {
      {"--icon", Job::Icon, true},         {"--snapshot", Job::Snapshot, true},
      {"--ask", Job::Ask, true},           {"--selftest", Job::SelfTest, false},
      {"--extras", Job::Extras, false},    {"--trust", Job::Trust, false},
      {"--autoclean", Job::AutoClean, false}, {"--timing", Job::Timing, false},
      {"--bench", Job::Bench, false},      {"--clutter", Job::Clutter, false},
      {"--storage", Job::Storage, false},  {"--history", Job::History, false},
      {"--advise", Job::Advise, false},    {"--scan", Job::Scan, false},
  };
  return kOptions;
}

bool available(Job job) {
  switch (job) {
    case Job::SelfTest:
    case Job::Ask:
    case Job::AutoClean:
    case Job::Bench:
    case Job::Clutter:
    case Job::Storage:
    case Job::History:
    case Job::Advise:
    case Job::Trust:
    case Job::Timing:
    case Job::Scan:
    case Job::Extras:
    case Job::Icon:
    case Job::Snapshot:
      return true;
    default:
      return false;
  }
}

Choice choose(const std::vector<std::string>& args, const std::function<bool(Job)>& isAvailable) {
  Choice choice;
  if (args.empty()) return choice;
  const auto& opts = options();
  // Options with a value count only when an argument follows their first
  // occurrence; that argument is taken whatever it is.
  for (const Option& opt : opts) {
    if (!opt.takesValue || !isAvailable(opt.job)) continue;
    auto it = std::find(args.begin(), args.end(), opt.name);
    if (it != args.end() && std::next(it) != args.end()) {
      choice.job = opt.job;
      choice.value = *std::next(it);
      return choice;
    }
  }
  for (const Option& opt : opts) {
    if (opt.takesValue || !isAvailable(opt.job)) continue;
    if (std::find(args.begin(), args.end(), opt.name) != args.end()) {
      choice.job = opt.job;
      return choice;
    }
  }
  return choice;
}

int run(const Choice& choice, std::ostream& out) {
  switch (choice.job) {
    case Job::SelfTest:
      SelfTest::setOutput(out);
      return SelfTest::run();
    case Job::Ask:
      ask(choice.value, out);
      return 0;
    case Job::AutoClean:
      AutoClean::runFromAgent();
      return 0;
    case Job::Bench:
      bench(out);
      return 0;
    case Job::Clutter:
      clutter(out);
      return 0;
    case Job::Storage:
      storage(out);
      return 0;
    case Job::History:
      history(out);
      return 0;
    case Job::Advise:
      advise(out);
      return 0;
    case Job::Trust:
      trust(out);
      return 0;
    case Job::Timing:
      timing(out);
      return 0;
    case Job::Scan:
      scan(out);
      return 0;
    case Job::Extras:
      extras(out);
      return 0;
    case Job::Icon:
      icon(choice.value);
      return 0;
    case Job::Snapshot:
      Snapshot::render(choice.value);
      return 0;
    default:
      return 2;
  }
}

std::string offeredOptionsLine() {
  std::string line =
      "Zelvan Clean : aucun affichage n’est joignable pour l’interface graphique ; options "
      "proposées :";
  for (const Option& opt : options()) {
    if (!available(opt.job)) continue;
    line += ' ';
    line += opt.name;
    if (opt.takesValue) line += opt.job == Job::Ask ? " QUESTION" : " DOSSIER";
  }
  return line;
}

}  // namespace CLI

int ZelvanCleanApp::main(const std::vector<std::string>& args) {
  // Before any other thread exists, so that every thread inherits the
  // blocked stop signals.
  Signals::start();
  // Before any journal line and before anything creates the data folder,
  // or the earlier data folder could never move in.
  RenameMigration::identity();
  const CLI::Choice choice = CLI::choose(args);
  // A removal batch always reaches its closing journal line.
  Signals::setDeferred(choice.job == CLI::Job::AutoClean);
  int status;
  if (choice.job == CLI::Job::Icon || choice.job == CLI::Job::Snapshot) {
    status = DesktopApp::runOffscreen(args, [&] { return CLI::run(choice, std::cout); });
  } else if (choice.job != CLI::Job::None) {
    status = CLI::run(choice, std::cout);
  } else if (!DesktopApp::displayReachable()) {
    std::cerr << CLI::offeredOptionsLine() << '\n';
    status = 2;
  } else {
    status = DesktopApp::run(args);
  }
  std::cout.flush();
  Journal::flush();
  return status;
}
