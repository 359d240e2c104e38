/*
 * Checks path handling at two levels: purely textual functions that never need the file to exist,
 * and functions that depend on the environment or on real links. The latter run inside a temporary
 * home and system root supplied by TestEnv.
 */
#include "platform/Paths.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Paths, StandardizeIsLexical) {
  // A ".." removes the component before it. In a/../../b the first one cancels a and the second
  // has nothing left to remove, so a relative path keeps it; at the root, as in /../a, it is
  // dropped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},           {"/", "/"},          {"//a///b/", "/a/b"},   {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"}, {"/../a", "/a"},  {"a/../../b", "../b"}, {"./a", "a"},
      {"/a/b/..", "/a"},  {"/Users/bob/", "/Users/bob"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(platform::standardize(in), want) << in;
}

TEST(Paths, ComponentsAndContainment) {
  EXPECT_EQ(platform::lastComponent("/a/b.txt"), "b.txt");
  EXPECT_EQ(platform::lastComponent("/a/dir/"), "dir");
  EXPECT_EQ(platform::lastComponent("/"), "");
  EXPECT_EQ(platform::parentPath("/a/b"), "/a");
  EXPECT_EQ(platform::parentPath("/a"), "/");
  EXPECT_EQ(platform::join("/a/", "/b"), "/a/b");
  EXPECT_TRUE(platform::isInside("/Users/bob", "/Users/bob"));
  EXPECT_TRUE(platform::isInside("/Users/bob/x", "/Users/bob"));
  // A shared text prefix is not enough: the match must end at a component boundary.
  EXPECT_FALSE(platform::isInside("/Users/bobby", "/Users/bob"));
  EXPECT_TRUE(platform::isInside("/x", "/"));
}

TEST(Paths, HomeAndSystemRootFollowTheEnvironment) {
  testsupport::TestEnv env;
  EXPECT_EQ(platform::homeDir(), env.home());
  EXPECT_EQ(platform::sysroot(), env.root());
  EXPECT_EQ(platform::systemPath("/Applications/X.app"), env.root() + "/Applications/X.app");
  EXPECT_EQ(platform::logicalSystemPath(env.root() + "/Library/LaunchDaemons/a.plist"),
            "/Library/LaunchDaemons/a.plist");
  // The root's text is followed by "x" and not by a slash, so the path lies outside the root and
  // comes back unchanged.
  EXPECT_EQ(platform::logicalSystemPath(env.root() + "x/y"), env.root() + "x/y");
  EXPECT_EQ(platform::logicalSystemPath("/usr/bin"), "/usr/bin");

  setenv("HOME", (env.home() + "/sub/../").c_str(), 1);
  EXPECT_EQ(platform::homeDir(), env.home());
  // A root of "/" is reduced to an empty prefix, so joining it with /Applications gives no double
  // slash.
  setenv("ZELVAN_SYSROOT", "/", 1);
  EXPECT_EQ(platform::sysroot(), "");
  EXPECT_EQ(platform::systemPath("/Applications"), "/Applications");
}

TEST(Paths, ResolveFollowsLinksAndKeepsMissingTail) {
  testsupport::TestEnv env;
  fixtures::makeDir(env.inHome("real/inner"));
  fixtures::makeLink(env.inHome("real"), env.inHome("link"));
  EXPECT_EQ(platform::resolve(env.inHome("link/inner")), env.inHome("real/inner"));
  // The link is resolved as far as the path exists, and the missing part is appended to the
  // result.
  EXPECT_EQ(platform::resolve(env.inHome("link/missing/x")), env.inHome("real/missing/x"));
  EXPECT_EQ(platform::resolve(env.inHome("link/../real")), env.inHome("real"));
}

}  // namespace
