// The section pictures (--snapshot) and the start with no display, run as
// the built program with no display in the environment.
#include "shell/CommandLine.hpp"
#include "shell/Snapshot.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/RunProgram.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <QDir>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::TestEnv;

const QStringList kNames = {"advisor.png", "apps.png",        "cleanup.png", "clutter.png",
                            "history.png", "performance.png", "privacy.png", "protection.png",
                            "settings.png", "smart.png",      "storage.png", "updates.png"};

// No display of any kind for the child.
struct NoDisplay {
  testsupport::ScopedEnv display{"DISPLAY", std::nullopt};
  testsupport::ScopedEnv wayland{"WAYLAND_DISPLAY", std::nullopt};
  testsupport::ScopedEnv platform{"QT_QPA_PLATFORM", std::nullopt};
};

testsupport::RunResult snapshot(const TestEnv& env, const std::string& folder) {
  NoDisplay none;
  return testsupport::runProgram(ZELVAN_EXE, "--snapshot '" + folder + "'", env.base());
}

QStringList pictures(const std::string& folder) {
  QStringList names = QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::System);
  names.sort();
  return names;
}

// The pixels right of the sidebar as bright as the screens' white texts: a
// screen left out of the picture leaves only the dark aurora there.
int brightTextPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 280; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      count += qRed(pixel) > 220 && qGreen(pixel) > 220 && qBlue(pixel) > 220 ? 1 : 0;
    }
  }
  return count;
}

void expectTwelvePictures(const std::string& folder) {
  ASSERT_EQ(pictures(folder), kNames);
  std::vector<QImage> images;
  for (const QString& name : kNames) {
    const std::string file = folder + "/" + name.toStdString();
    EXPECT_EQ(QImageReader(QString::fromStdString(file)).size(), Snapshot::kSize) << file;
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0) << file;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << file;
    EXPECT_EQ(st.st_mode & 0777, 0644u) << file;
    images.emplace_back(QString::fromStdString(file));
    ASSERT_FALSE(images.back().isNull()) << file;
    EXPECT_GT(brightTextPixels(images.back()), 500) << file;
  }
  // Every section shows a picture of its own.
  for (std::size_t i = 0; i < images.size(); ++i) {
    for (std::size_t j = i + 1; j < images.size(); ++j) {
      EXPECT_NE(images[i], images[j]) << kNames[int(i)].toStdString() << " " << kNames[int(j)].toStdString();
    }
  }
}

TEST(Snapshot, WritesTwelvePicturesIntoNewFoldersAndJournalsNoScan) {
  TestEnv env;
  const std::string folder = env.inHome("shots/a/b");
  const auto r = snapshot(env, folder);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  expectTwelvePictures(folder);
  EXPECT_TRUE(testsupport::journalEvents("scan_junk").empty());
  EXPECT_TRUE(testsupport::journalEvents("scan_protection").empty());
  const auto opened = testsupport::journalEvents("open_section");
  ASSERT_EQ(opened.size(), 11u);
  EXPECT_EQ(opened.front()["section"], "advisor");
  EXPECT_EQ(opened.back()["section"], "settings");
}

TEST(Snapshot, ASecondRunReplacesThePicturesWithoutFollowingLinks) {
  TestEnv env;
  const std::string folder = env.inHome("shots");
  const std::string outside = env.inHome("outside.txt");
  fixtures::writeFile(outside, "keep");
  fixtures::writeFile(folder + "/smart.png", "not a picture");
  ASSERT_EQ(::symlink(outside.c_str(), (folder + "/settings.png").c_str()), 0);
  const auto r = snapshot(env, folder);
  EXPECT_EQ(r.status, 0);
  expectTwelvePictures(folder);
  EXPECT_EQ(fixtures::readFile(outside), "keep");
}

TEST(Snapshot, AFolderBlockedByAFileGivesNoPictureAndStatusZero) {
  TestEnv env;
  fixtures::writeFile(env.inHome("blocked"), "x");
  const auto r = snapshot(env, env.inHome("blocked/shots"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fixtures::exists(env.inHome("blocked/shots")));
  EXPECT_EQ(fixtures::readFile(env.inHome("blocked")), "x");
}

// Whether the App Store can be opened is asked of the desktop (xdg-mime)
// off the interface thread: the program started by the tests aborts when it
// waits on a program there. A slow answer is not waited for at the end
// either: the question is cancelled and its program killed.
TEST(Snapshot, ASlowDesktopAnswerHoldsNeitherTheWindowNorTheEnd) {
  TestEnv env;
  const std::string bin = env.inHome("bin");
  const std::string mark = env.inHome("xdg-mime.log");
  fixtures::writeFile(bin + "/xdg-open", "#!/bin/sh\nexit 0\n");
  fixtures::writeFile(bin + "/xdg-mime", "#!/bin/sh\necho asked >> '" + mark + "'\nsleep 20\necho answered >> '" +
                                             mark + "'\necho org.example.Store.desktop\n");
  ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((bin + "/xdg-mime").c_str(), 0755), 0);
  const char* path = std::getenv("PATH");
  testsupport::ScopedEnv slowDesktop("PATH", bin + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  testsupport::ScopedEnv refuse("ZELVAN_REFUSE_INTERFACE_WAITS", "1");
  const std::string folder = env.inHome("shots");
  const auto r = snapshot(env, folder);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  expectTwelvePictures(folder);
  EXPECT_EQ(fixtures::readFile(mark).find("answered"), std::string::npos);
}

TEST(GraphicalStart, WithNoDisplayPrintsTheOptionsAndExitsTwo) {
  TestEnv env;
  NoDisplay none;
  for (const char* args : {"", "--hidden", "--SCAN"}) {
    const auto r = testsupport::runProgram(ZELVAN_EXE, args, env.base());
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err, CLI::offeredOptionsLine() + "\n") << args;
  }
}

}  // namespace
