// Code signatures: a test authority made at run time (keys only in the
// throw-away folder), bundles and single executables signed by it, and the
// verifier's basic and full validation and requirements.
#include "platform/CodeSignature.hpp"
#include "platform/CodeSigner.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace cs = platform::codesign;
namespace signer = platform::codesigner;

namespace {

// gtest builds a new fixture object for each test, so every test gets its own authority, developer
// identity and folder. env is declared first because the others are made under its base path;
// members are destroyed in reverse order, so it also goes last.
class CodeSignatureTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps gtest from running the test body, so the tests can use ca and dev
  // without checking them again.
  void SetUp() override {
    ca = signer::makeAuthority(env.base() + "/ca");
    ASSERT_TRUE(ca.ok);
    // Both flags are false for the ordinary developer. Later identities turn on one at a time: the
    // first for the one that meets the certificate field requirement, the second for the expired
    // one.
    dev = ca.developer("dev", {"Jane Dev", "TEAM1234", false, false});
    ASSERT_FALSE(dev.certFile.empty());
  }
  // Returns the path of a bundle that is still unsigned; the caller signs it. makeApp("One") gives
  // One.app under the base folder, with identifier com.example.One and a shell script at
  // Contents/MacOS/One. The nested data file, the link and the script's mode are what the change
  // table of the full validation test later alters.
  std::string makeApp(const std::string& name) {
    const std::string app = env.base() + "/" + name + ".app";
    fixtures::makeBundle(app, {{"CFBundleIdentifier", "com.example." + name}, {"CFBundleExecutable", name}});
    fixtures::writeFile(app + "/Contents/MacOS/" + name, "#!/bin/sh\nexit 0\n");
    ::chmod((app + "/Contents/MacOS/" + name).c_str(), 0755);
    // Three million bytes, two folders down: a full check has to descend into subfolders and cope
    // with a file too big for a small buffer.
    fixtures::writeFile(app + "/Contents/Resources/a/b/data.bin", std::string(3'000'000, 'x'));
    // The target is relative to the link's own folder, so from Contents/Resources it leads to
    // Contents/MacOS and stays inside the bundle.
    fixtures::makeLink("../MacOS/" + name, app + "/Contents/Resources/main");
    return app;
  }
  testsupport::TestEnv env;
  signer::Authority ca;
  signer::Identity dev;
};

TEST_F(CodeSignatureTest, SignedBundleValidatesAndNamesItsSigner) {
  const std::string app = makeApp("One");
  ASSERT_TRUE(signer::signBundle(app, "com.example.One", dev));
  EXPECT_EQ(cs::checkValidity(app, cs::Validation::basic), cs::Check::ok);
  EXPECT_EQ(cs::checkValidity(app, cs::Validation::full), cs::Check::ok);
  EXPECT_EQ(cs::checkValidity(app + "/", cs::Validation::full), cs::Check::ok);
  const auto info = cs::signingInformation(app);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->identifier, "com.example.One");
  EXPECT_EQ(info->commonName, "Jane Dev");
  EXPECT_EQ(info->team, "TEAM1234");
  EXPECT_EQ(cs::teamIdentifier(app), "TEAM1234");

  // The rows keep two kinds of failure apart. unsatisfied means a well-formed requirement that
  // this signature does not meet: dev is neither a platform certificate nor backed by a ticket.
  // badRequirement means text the verifier does not accept at all, such as an "or", an open quote
  // or a missing operand. The subject.CN row is refused this way even though Jane Dev really is
  // the signer's common name.
  const struct {
    const char* requirement;
    cs::Check expected;
  } rows[] = {
      {"anchor apple generic", cs::Check::ok},
      {"anchor apple", cs::Check::unsatisfied},
      {"notarized", cs::Check::unsatisfied},
      {"anchor apple generic and certificate leaf[field.1.2.840.113635.100.6.1.9] exists", cs::Check::unsatisfied},
      {"identifier \"com.example.One\" and anchor apple generic and certificate leaf[subject.OU] = \"TEAM1234\"",
       cs::Check::ok},
      {"identifier \"com.example.One\" and certificate leaf[subject.OU] = \"OTHER\"", cs::Check::unsatisfied},
      {"identifier \"com.example.Two\"", cs::Check::unsatisfied},
      {"anchor apple or notarized", cs::Check::badRequirement},
      {"identifier \"open", cs::Check::badRequirement},
      {"and notarized", cs::Check::badRequirement},
      {"notarized and", cs::Check::badRequirement},
      {"certificate leaf[subject.CN] = \"Jane Dev\"", cs::Check::badRequirement},
  };
  for (const auto& row : rows)
    EXPECT_EQ(cs::checkValidity(app, cs::Validation::full, row.requirement), row.expected) << row.requirement;
}

// Each row makes one change after signing. The basic check still answers ok, and the full one must
// answer invalid. validWithRequirement has to side with the full check, since dev's signature
// would otherwise meet the requirement.
TEST_F(CodeSignatureTest, FullValidationFindsEveryChangeBasicDoesNot) {
  // The mode row only adds the set-user-ID bit, 0755 becoming 04755, while the content stays the
  // same. The fifo row also shows that the check does not block, as opening a pipe for reading
  // normally waits for a writer.
  const struct {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; the bundle path
    // comes in as the argument.
    void (*change)(const std::string& app);
  } rows[] = {
      {"content", [](const std::string& a) { fixtures::writeFile(a + "/Contents/Resources/a/b/data.bin", "y"); }},
      {"extra file", [](const std::string& a) { fixtures::writeFile(a + "/Contents/extra.txt", "x"); }},
      {"mode", [](const std::string& a) { ::chmod((a + "/Contents/MacOS/Two").c_str(), 04755); }},
      {"link target",
       [](const std::string& a) {
         ::unlink((a + "/Contents/Resources/main").c_str());
         fixtures::makeLink("/bin/sh", a + "/Contents/Resources/main");
       }},
      {"missing file", [](const std::string& a) { ::unlink((a + "/Contents/Info.plist").c_str()); }},
      {"fifo", [](const std::string& a) { ::mkfifo((a + "/Contents/pipe").c_str(), 0644); }},
  };
  for (const auto& row : rows) {
    // The bundle is built and signed afresh for each row and removed at the end. Otherwise a
    // leftover such as extra.txt would be present at the next signing and count as part of the
    // signed bundle.
    const std::string app = makeApp("Two");
    ASSERT_TRUE(signer::signBundle(app, "com.example.Two", dev));
    row.change(app);
    EXPECT_EQ(cs::checkValidity(app, cs::Validation::basic), cs::Check::ok) << row.what;
    EXPECT_EQ(cs::checkValidity(app, cs::Validation::full), cs::Check::invalid) << row.what;
    EXPECT_FALSE(cs::validWithRequirement(app, "anchor apple generic")) << row.what;
    std::filesystem::remove_all(app);
  }
}

TEST_F(CodeSignatureTest, DamagedOrMissingSignatures) {
  const std::string app = makeApp("Three");
  // A bundle without a signature is invalid, not noCode; noCode is kept for paths that hold no
  // code, as further down.
  EXPECT_EQ(cs::checkValidity(app, cs::Validation::basic), cs::Check::invalid);  // unsigned
  EXPECT_FALSE(cs::signingInformation(app));
  EXPECT_EQ(cs::teamIdentifier(app), "");
  ASSERT_TRUE(signer::signBundle(app, "com.example.Three", dev));
  // The manifest changed after signing: the signature no longer verifies.
  std::string manifest = fixtures::readFile(app + "/Contents/_CodeSignature/CodeResources");
  // Both names have 17 characters, so only one letter differs and the manifest keeps its length.
  // The name must be in the manifest: with npos, replace would throw.
  manifest.replace(manifest.find("com.example.Three"), 17, "com.example.Threx");
  fixtures::writeFile(app + "/Contents/_CodeSignature/CodeResources", manifest);
  EXPECT_EQ(cs::checkValidity(app, cs::Validation::basic), cs::Check::invalid);
  fixtures::writeFile(app + "/Contents/_CodeSignature/CodeSignature", "garbage");
  EXPECT_EQ(cs::checkValidity(app, cs::Validation::basic), cs::Check::invalid);

  EXPECT_EQ(cs::checkValidity(env.base() + "/nothing.app", cs::Validation::basic), cs::Check::noCode);
  fixtures::makeDir(env.base() + "/folder");
  EXPECT_EQ(cs::checkValidity(env.base() + "/folder", cs::Validation::basic), cs::Check::noCode);
  EXPECT_FALSE(cs::staticCodeExists(env.base() + "/folder"));
  // The bundle still counts as code although its signature is garbage by now: existence says
  // nothing about validity.
  EXPECT_TRUE(cs::staticCodeExists(app));
}

// One bundle is signed again by each identity in turn, so each check speaks of the latest
// signature and the order of the blocks matters.
TEST_F(CodeSignatureTest, AnchorsTicketsExpiryAndSelfSigned) {
  const std::string app = makeApp("Four");
  // A platform certificate meets both anchors, whereas dev meets only the generic one.
  const auto platformLeaf = ca.platform("apple", {"Apple Code", "APPLE", false, false});
  ASSERT_TRUE(signer::signBundle(app, "com.example.Four", platformLeaf));
  EXPECT_EQ(cs::checkValidity(app, cs::Validation::basic, "anchor apple"), cs::Check::ok);
  EXPECT_EQ(cs::checkValidity(app, cs::Validation::basic, "anchor apple generic"), cs::Check::ok);

  const auto store = ca.developer("store", {"Store Dev", "STORE", true, false});
  ASSERT_TRUE(signer::signBundle(app, "com.example.Four", store));
  EXPECT_EQ(cs::checkValidity(app, cs::Validation::basic,
                              "anchor apple generic and certificate leaf[field.1.2.840.113635.100.6.1.9] exists"),
            cs::Check::ok);

  ASSERT_TRUE(signer::signBundle(app, "com.example.Four", dev));
  // Checked before the ticket is added, so that the ok after it can only come from the ticket.
  EXPECT_EQ(cs::checkValidity(app, cs::Validation::basic, "notarized"), cs::Check::unsatisfied);
  ASSERT_TRUE(signer::notarizeBundle(app, ca.notary));
  EXPECT_EQ(cs::checkValidity(app, cs::Validation::full, "notarized"), cs::Check::ok);
  // A ticket from a developer certificate is no notarization.
  ASSERT_TRUE(signer::notarizeBundle(app, dev));
  // The second ticket takes the place of the good one, so a requirement that held a moment ago
  // fails again.
  EXPECT_EQ(cs::checkValidity(app, cs::Validation::basic, "notarized"), cs::Check::unsatisfied);

  const auto expired = ca.developer("old", {"Old Dev", "OLD", false, true});
  ASSERT_TRUE(signer::signBundle(app, "com.example.Four", expired));
  // An expired certificate does not spoil the signature or its anchor, even under full validation.
  EXPECT_EQ(cs::checkValidity(app, cs::Validation::full, "anchor apple generic"), cs::Check::ok);

  const auto self = signer::makeSelfSigned(env.base() + "/ca", "self", {"Me", "", false, false});
  ASSERT_TRUE(signer::signBundle(app, "com.example.Four", self));
  // Without a requirement only the integrity of the signature counts, so a self-signed bundle
  // passes; it fails as soon as an anchor is asked for.
  EXPECT_EQ(cs::checkValidity(app, cs::Validation::full), cs::Check::ok);
  EXPECT_EQ(cs::checkValidity(app, cs::Validation::basic, "anchor apple generic"), cs::Check::unsatisfied);
  EXPECT_EQ(cs::teamIdentifier(app), "");
  EXPECT_EQ(cs::signingInformation(app)->commonName, "Me");
}

TEST_F(CodeSignatureTest, SignedExecutableStillRunsAndIsChecked) {
  const std::string exe = env.base() + "/bin/true";
  // Works on a copy, as signing changes the file. The mode is set separately because only the
  // bytes are copied.
  fixtures::writeFile(exe, fixtures::readFile("/bin/true"));
  ::chmod(exe.c_str(), 0755);
  ASSERT_TRUE(signer::signExecutable(exe, "com.example.true", dev));
  ASSERT_TRUE(signer::signExecutable(exe, "com.example.true", dev));  // re-signing replaces
  EXPECT_EQ(cs::checkValidity(exe, cs::Validation::full, "anchor apple generic"), cs::Check::ok);
  EXPECT_EQ(cs::signingInformation(exe)->identifier, "com.example.true");
  // The child must not return into gtest: it either becomes the signed program or leaves with 127,
  // which the exit status check then rejects.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // WIFEXITED is false for -1, so a failed waitpid cannot pass for a clean exit.
  int status = -1;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::string bytes = fixtures::readFile(exe);
  // Flips the lowest bit of one byte and keeps the size, so basic validation still passes and only
  // the full check notices.
  bytes[100] = static_cast<char>(bytes[100] ^ 1);
  fixtures::writeFile(exe, bytes);
  EXPECT_EQ(cs::checkValidity(exe, cs::Validation::basic), cs::Check::ok);
  EXPECT_EQ(cs::checkValidity(exe, cs::Validation::full), cs::Check::invalid);
  // Five bytes leave no room for a signature, so even the basic check fails.
  fixtures::writeFile(exe, "short");
  EXPECT_EQ(cs::checkValidity(exe, cs::Validation::basic), cs::Check::invalid);
}

TEST_F(CodeSignatureTest, ReadingLeavesAccessTimesAlone) {
  const std::string app = makeApp("Five");
  ASSERT_TRUE(signer::signBundle(app, "com.example.Five", dev));
  const std::string exe = app + "/Contents/MacOS/Five";
  // The first entry sets an old access time, one second into the year 2000 in UTC; UTIME_OMIT
  // leaves the modification time alone. As the access time is now older than the modification
  // time, an ordinary read would update it even on a relatime mount.
  const struct timespec times[2] = {{946'684'801, 0}, {UTIME_OMIT, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, exe.c_str(), times, 0), 0);
  EXPECT_EQ(cs::checkValidity(app, cs::Validation::full), cs::Check::ok);
  EXPECT_EQ(cs::checkValidity(app, cs::Validation::full), cs::Check::ok);
  struct stat st {};
  ASSERT_EQ(::stat(exe.c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 946'684'801);
}

}  // namespace
