#include "shell/KeyScanner.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace {

// Keys are put together at run time, so that this program never carries one.
std::string run(char c, std::size_t n) { return std::string(n, c); }

TEST(KeyScanner, FindsTheFourShapesAndNothingShorter) {
  const std::string a20 = run('a', 20), a19 = run('a', 19);
  const struct {
    std::string text;
    bool key;
  } cases[] = {
      {"", false},
      {"sk-or-v1-" + a20, true},
      {"sk-or-v1-" + a19, false},
      {"sk-or-v1-" + run('a', 10) + "_" + run('a', 10), false},  // "_" is not allowed there
      {"sk-ant-" + run('-', 5) + run('_', 5) + run('Z', 10), true},
      {"sk-ant-" + a19 + "\n", false},
      {"sk-proj-" + a20, true},
      {"sk-proj" + a20, false},
      {"xsk-proj-" + run('9', 25) + "!", true},
      {"eyJ" + a20 + "." + a20, true},
      {"eyJ" + a19 + "." + a20, false},
      {"eyJ" + a20 + "." + a19, false},
      {"eyJ" + a20 + "+" + a20, false},
      {"zzeyJ" + run('-', 30) + "." + run('_', 20) + "=", true},
      {"eyJ" + a20 + "eyJ" + "." + a20, true},
      {"sk-sk-ant-" + a20, true},
      {std::string("sk-or-v1-\0", 10) + a20, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyScanner::contains(c.text), c.key) << c.text;
    // Fed in two slices cut at every position, the answer is the same.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      KeyScanner::Scanner s;
      s.feed(std::string_view(c.text).substr(0, cut));
      s.feed(std::string_view(c.text).substr(cut));
      EXPECT_EQ(s.finish(), c.key) << c.text << " cut at " << cut;
    }
  }
}

TEST(KeyScanner, ReadsOnlyRegularFiles) {
  testsupport::TestEnv env;
  const std::string clean = env.base() + "/clean.bin", dirty = env.base() + "/dirty.bin";
  // A key far past the first slice of the reader.
  std::string big(3 * 1024 * 1024, 'x');
  fixtures::writeFile(clean, big);
  big.replace(2 * 1024 * 1024 - 5, 29, "sk-ant-" + run('k', 22));
  fixtures::writeFile(dirty, big);
  EXPECT_EQ(KeyScanner::fileContainsKey(clean), false);
  EXPECT_EQ(KeyScanner::fileContainsKey(dirty), true);
  EXPECT_EQ(KeyScanner::fileContainsKey(env.base() + "/missing"), std::nullopt);
  EXPECT_EQ(KeyScanner::fileContainsKey(env.base()), std::nullopt);
  const std::string fifo = env.base() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(KeyScanner::fileContainsKey(fifo), std::nullopt);
}

}  // namespace
