/*
 * Covers the list of the user's launch agents, switching them on and off, their display names and
 * the login items pane. The list joins two sources: the plist files in the test home's
 * LaunchAgents folder and the answer of launchctl's print-disabled. Most tests that reach
 * launchctl put a Recorder in its place, which answers from a table and keeps the calls for
 * comparison. One test does without it and relies on state that lasts from one launchctl call to
 * the next.
 */
#include "monitor/StartupItems.hpp"

#include "fixtures/Fixtures.hpp"
#include "platform/Launchctl.hpp"
#include "platform/Workspace.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <map>

namespace {

using platform::launchctl::Result;
using Args = std::vector<std::string>;

// Answers launchctl from a table and records every call.
struct Recorder {
  // In the order they were made, which the switching test compares.
  std::vector<Args> calls;
  std::map<std::string, Result> byVerb;  // the answer per first argument
  Recorder() {
    // The installed function holds this object's address, so the Recorder must stay where it was
    // created until its destructor takes the function out again.
    monitor::StartupItems::setLaunchctlForTests([this](const Args& args) {
      calls.push_back(args);
      auto it = byVerb.find(args.empty() ? std::string() : args[0]);
      // A command without an entry succeeds with no output, so a test names just the answers that
      // matter to it.
      return it == byVerb.end() ? Result{0, ""} : it->second;
    });
  }
  // An empty function removes the replacement, so later tests do not call into a destroyed
  // Recorder.
  ~Recorder() { monitor::StartupItems::setLaunchctlForTests({}); }
};

// The body goes into the dict as it stands, without XML escaping, and the file name must carry its
// own extension because the extension decides whether the file is listed.
void writeAgent(const testsupport::TestEnv& env, const std::string& file, const std::string& body) {
  fixtures::writeFile(env.inHome("Library/LaunchAgents/" + file),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
                          "</dict></plist>\n");
}

std::string label(const std::string& l) { return "<key>Label</key><string>" + l + "</string>"; }

// Points into items, so the vector has to outlive the result.
const monitor::StartupItem* find(const std::vector<monitor::StartupItem>& items, const std::string& l) {
  for (const auto& i : items) {
    if (i.label == l) return &i;
  }
  return nullptr;
}

TEST(StartupItems, ListsTheUsersAgents) {
  testsupport::TestEnv env;
  Recorder launchd;
  // Both spellings must be understood: "disabled" and "true" switch an agent off, "enabled" and
  // "false" leave it on. The last two entries have no complete quoted label and must not disturb
  // the reading of the others.
  launchd.byVerb["print-disabled"] = {0,
                                      "disabled services = {\n"
                                      "\t\"com.example.off\" => disabled\n"
                                      "\t\"com.example.old\" => true\n"
                                      "\t\"com.example.on\" => enabled\n"
                                      "\t\"com.example.keyoff\" => false\n"
                                      "\tno quotes => disabled\n"
                                      "\t\"half => disabled\n"
                                      "}\n"};
  // With both keys present Program wins, so the expected program is /opt/both.
  writeAgent(env, "both.plist",
             label("com.example.both") +
                 "<key>Program</key><string>/opt/both</string><key>ProgramArguments</key><array><string>/opt/args</string></array>");
  writeAgent(env, "args.plist",
             label("com.example.args") + "<key>ProgramArguments</key><array><string>/opt/a</string><string>-x</string></array>");
  // An empty argument array names no program and gives "?", the same as having neither key.
  writeAgent(env, "empty.plist", label("com.example.emptyargs") + "<key>ProgramArguments</key><array/>");
  writeAgent(env, "none.plist", label("com.example.none"));
  // A Program key that is present but empty still wins: the program is "" and does not fall back
  // to /opt/p.
  writeAgent(env, "emptyprog.plist",
             label("com.example.emptyprog") +
                 "<key>Program</key><string></string><key>ProgramArguments</key><array><string>/opt/p</string></array>");
  writeAgent(env, "off.plist", label("com.example.off"));
  writeAgent(env, "old.plist", label("com.example.old"));
  // The two sources disagree here. Either one is enough to switch an agent off, so this one is off
  // although launchctl says enabled.
  writeAgent(env, "on.plist", label("com.example.on") + "<key>Disabled</key><true/>");
  writeAgent(env, "keyoff.plist", label("com.example.keyoff") + "<key>Disabled</key><false/>");
  writeAgent(env, "Beta.plist", label("Beta"));
  // A leading dot does not hide an agent, and the label counts, not the file name.
  writeAgent(env, ".hidden.plist", label("alpha"));
  // The extension is compared with its case, so neither this file nor the .bak after it is listed.
  writeAgent(env, "upper.PLIST", label("com.example.upper"));
  writeAgent(env, "backup.plist.bak", label("com.example.bak"));
  // A label that is missing, or is not a string as in the next file, leaves the agent out.
  writeAgent(env, "nolabel.plist", "<key>Program</key><string>/opt/x</string>");
  writeAgent(env, "numlabel.plist", "<key>Label</key><integer>3</integer>");
  // Cut off in the middle, this file must be skipped without costing the rest of the list.
  fixtures::writeFile(env.inHome("Library/LaunchAgents/corrupt.plist"), "<plist><dict><key>Label");

  const auto items = monitor::StartupItems::list();
  std::vector<std::string> labels;
  for (const auto& i : items) labels.push_back(i.label);
  // Sorted by label in byte order, where capitals come before small letters, so "Beta" precedes
  // "alpha". Comparing the whole list also proves that the skipped files are absent.
  const std::vector<std::string> expected = {"Beta",
                                             "alpha",
                                             "com.example.args",
                                             "com.example.both",
                                             "com.example.emptyargs",
                                             "com.example.emptyprog",
                                             "com.example.keyoff",
                                             "com.example.none",
                                             "com.example.off",
                                             "com.example.old",
                                             "com.example.on"};
  EXPECT_EQ(labels, expected);
  // One launchctl call serves the whole list, however many agents there are.
  ASSERT_EQ(launchd.calls.size(), 1u);
  EXPECT_EQ(launchd.calls[0], (Args{"print-disabled", platform::launchctl::guiDomain()}));

  struct Row {
    const char* label;
    const char* program;
    bool enabled;
  };
  const Row rows[] = {
      {"com.example.both", "/opt/both", true},   {"com.example.args", "/opt/a", true},
      {"com.example.emptyargs", "?", true},      {"com.example.none", "?", true},
      {"com.example.emptyprog", "", true},
      {"com.example.off", "?", false},           {"com.example.old", "?", false},
      {"com.example.on", "?", false},            {"com.example.keyoff", "?", true},
  };
  for (const Row& r : rows) {
    const auto* item = find(items, r.label);
    ASSERT_TRUE(item) << r.label;
    EXPECT_EQ(item->program, r.program) << r.label;
    EXPECT_EQ(item->enabled, r.enabled) << r.label;
    EXPECT_EQ(item->id(), item->label);
  }
  EXPECT_EQ(find(items, "com.example.both")->plist, env.inHome("Library/LaunchAgents/both.plist"));
}

TEST(StartupItems, NoFolderOrFailedPrintDisabled) {
  testsupport::TestEnv env;
  Recorder launchd;
  EXPECT_TRUE(monitor::StartupItems::list().empty());
  // The output names com.example.x as disabled, but the exit status is 1, so the text must be
  // ignored.
  launchd.byVerb["print-disabled"] = {1, "\t\"com.example.x\" => disabled\n"};
  writeAgent(env, "x.plist", label("com.example.x"));
  writeAgent(env, "y.plist", label("com.example.y") + "<key>Disabled</key><true/>");
  const auto items = monitor::StartupItems::list();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].enabled) << "a failed print-disabled disables nothing";
  EXPECT_FALSE(items[1].enabled) << "the Disabled key alone decides";
}

TEST(StartupItems, SwitchingRunsBothCommandsWhateverTheyAnswer) {
  testsupport::TestEnv env;
  const std::string domain = platform::launchctl::guiDomain();
  monitor::StartupItem item;
  item.label = "com.example.agent";
  // The file is never created: switching just hands its path to launchctl.
  item.plist = env.inHome("Library/LaunchAgents/com.example.agent.plist");
  item.program = "/opt/agent";
  struct Case {
    const char* what;
    bool enabled;
    std::map<std::string, Result> answers;
    std::vector<Args> calls;
  };
  // On runs enable before bootstrap, because launchd refuses to load a service that is still
  // disabled. Off unloads with bootout and then disables. A failing first command must not stop
  // the second: an agent that is not loaded makes bootout fail and still has to be disabled.
  const Case cases[] = {
      {"on", true, {}, {{"enable", domain + "/com.example.agent"}, {"bootstrap", domain, item.plist}}},
      {"on, enable failing", true, {{"enable", {1, "no"}}},
       {{"enable", domain + "/com.example.agent"}, {"bootstrap", domain, item.plist}}},
      {"off", false, {}, {{"bootout", domain + "/com.example.agent"}, {"disable", domain + "/com.example.agent"}}},
      {"off, not loaded: bootout fails", false, {{"bootout", {3, "not loaded"}}},
       {{"bootout", domain + "/com.example.agent"}, {"disable", domain + "/com.example.agent"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new Recorder, so its calls start empty. The previous one has already
    // removed itself at the end of its round.
    Recorder launchd;
    launchd.byVerb = c.answers;
    monitor::StartupItems::set(item, c.enabled);
    EXPECT_EQ(launchd.calls, c.calls);
  }
  // The environment spans all four cases, so the journal holds one line for each, in order,
  // including those where a command failed.
  const auto lines = testsupport::journalEvents("startup_item");
  ASSERT_EQ(lines.size(), 4u);
  const bool states[] = {true, true, false, false};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].value("label", ""), "com.example.agent");
    // The fallback is the opposite of the expected state, so a line without the key fails instead
    // of passing by chance.
    EXPECT_EQ(lines[i].value("enabled", !states[i]), states[i]);
  }
}

// There is no Recorder here, so what set() changes must come back through the next print-disabled.
TEST(StartupItems, EndToEndWithTheLaunchctlStandIn) {
  testsupport::TestEnv env;
  writeAgent(env, "a.plist", label("com.example.a") + "<key>ProgramArguments</key><array><string>/bin/true</string></array>");
  writeAgent(env, "b.plist",
             label("com.example.b") + "<key>Disabled</key><true/><key>Program</key><string>/bin/true</string>");
  auto items = monitor::StartupItems::list();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].enabled);
  EXPECT_FALSE(items[1].enabled);

  monitor::StartupItems::set(items[0], false);
  monitor::StartupItems::set(items[1], true);
  // Reads both sources again, so the states below come from launchctl and the plist files and not
  // from the items held before.
  items = monitor::StartupItems::list();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FALSE(items[0].enabled) << "switched off: launchd lists it disabled";
  EXPECT_FALSE(items[1].enabled) << "\"Disabled\" true stays: switching never edits the list";

  monitor::StartupItems::set(items[0], true);
  EXPECT_TRUE(monitor::StartupItems::list()[0].enabled);
}

TEST(StartupItems, DisplayNames) {
  struct Row {
    const char* program;
    const char* label;
    const char* name;
  };
  // Inside bundles the outermost application gives the name. Programs such as node, npx or zsh say
  // little, so the last part of the label is used, with hyphens turned into blanks and each word
  // capitalised: "org.x.SHOUTING-tool" gives "Shouting Tool". Accented letters change case as
  // well. "python3.12" and other programs keep their file name, and an unknown program stays "?".
  const Row rows[] = {
      {"/Applications/Some App.app/Contents/MacOS/some", "com.x.y", "Some App"},
      {"/Applications/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/i", "com.x.y", "Outer"},
      {"/usr/local/bin/node", "com.example.my-local-server", "My Local Server"},
      {"/opt/homebrew/bin/mysqld_safe", "homebrew.mxcl.mysql", "Mysql"},
      {"/usr/bin/python3.12", "com.x.py", "python3.12"},
      {"/usr/bin/python3", "com.x.ÉTÉ-été", "Été Été"},
      {"npx", "my-agent", "My Agent"},
      {"/bin/zsh", "org.x.SHOUTING-tool", "Shouting Tool"},
      {"/usr/local/bin/syncthing", "com.x.y", "syncthing"},
      {"?", "com.x.y", "?"},
  };
  for (const Row& r : rows) {
    monitor::StartupItem item;
    item.program = r.program;
    item.label = r.label;
    EXPECT_EQ(item.displayName(), r.name) << r.program << " " << r.label;
  }
}

TEST(StartupItems, TheLoginItemsPaneOpensNothingHere) {
  std::vector<std::string> opened;
  platform::workspace::Hooks hooks;
  // Answers that nothing was opened, which openLoginItemsSettings() has to put up with.
  hooks.open = [&](const std::string& url) {
    opened.push_back(url);
    return false;
  };
  std::vector<std::string> asked;
  hooks.canOpen = [&](const std::string& url) {
    asked.push_back(url);
    return true;
  };
  // The workspace is given the address of a local object, so it must be reset before this function
  // returns. The check in between is an EXPECT for that reason: a failing ASSERT would return and
  // skip the reset.
  platform::workspace::setHooksForTests(&hooks);
  monitor::StartupItems::openLoginItemsSettings();
  EXPECT_TRUE(monitor::StartupItems::canOpenLoginItemsSettings());  // as the workspace answers
  // Also puts the real workspace back for the last check.
  platform::workspace::setHooksForTests(nullptr);
  const std::vector<std::string> pane = {"x-apple.systempreferences:com.apple.LoginItems-Settings.extension"};
  // Comparing whole lists shows that opening and asking each happened once and for the same pane.
  EXPECT_EQ(opened, pane);
  EXPECT_EQ(asked, pane);
  // No such pane on this system: its button is not offered.
  EXPECT_FALSE(monitor::StartupItems::canOpenLoginItemsSettings());
}

}  // namespace
