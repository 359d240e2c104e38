// Application icons: a bundle's icon file decoded on a worker at the size
// drawn, handed over later on the GUI thread and cached; the generic
// application picture for a bundle without an icon or with one that does not
// decode.
#include "ui/foundation/AppIcons.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"
#include "ui/foundation/Symbols.hpp"

#include <QCoreApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A bundle whose Info.plist names `iconFile`, with `bytes` written there
// (nothing written when `bytes` is empty).
std::string bundle(const testsupport::TestEnv& env, const std::string& name, const std::string& iconFile,
                   const std::string& bytes) {
  const std::string path = env.inRoot("/Applications/" + name + ".app");
  std::map<std::string, std::string> keys = {{"CFBundleName", name}};
  if (!iconFile.empty()) keys["CFBundleIconFile"] = iconFile;
  fixtures::makeBundle(path, keys);
  if (!bytes.empty()) fixtures::writeFile(path + "/Contents/Resources/" + iconFile, bytes);
  return path;
}

// A 64 × 64 PNG, red with a blue square in its middle.
std::string pngBytes() {
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(QColor(255, 0, 0));
  for (int y = 24; y < 40; ++y)
    for (int x = 24; x < 40; ++x) image.setPixelColor(x, y, QColor(0, 0, 255));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return data.toStdString();
}

QImage imageOf(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

bool sameImage(const QPixmap& a, const QImage& b) { return imageOf(a) == b.convertToFormat(QImage::Format_ARGB32); }

TEST(AppIcons, DecodesTheBundleIconOnAWorkerAndCachesItBySize) {
  testsupport::TestEnv env;
  const std::string app = bundle(env, "Peinture", "Icon.png", pngBytes());
  const QImage generic = ui::symbols::genericApplication(32);
  QObject receiver;
  int ready = 0;
  bool readyOnGui = false;

  // First ask: the generic picture now, the decoded one later.
  const QPixmap first = ui::AppIcons::icon(app, 32, &receiver, [&] {
    ++ready;
    readyOnGui = QThread::currentThread() == qApp->thread();
  });
  EXPECT_TRUE(sameImage(first, generic));
  // A second ask while decoding waits for the same decode.
  int second = 0;
  ui::AppIcons::icon(app, 32, &receiver, [&] { ++second; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return ready == 1 && second == 1; }, 60000));
  EXPECT_TRUE(readyOnGui);

  // Cached: answered at once, at the drawn size, with the file's colours.
  int again = 0;
  const QPixmap decoded = ui::AppIcons::icon(app, 32, &receiver, [&] { ++again; });
  const QImage picture = imageOf(decoded);
  EXPECT_EQ(picture.size(), QSize(32, 32));
  EXPECT_EQ(picture.pixelColor(4, 4), QColor(255, 0, 0));
  EXPECT_EQ(picture.pixelColor(16, 16), QColor(0, 0, 255));
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(again, 0);

  // Another size is decoded again, at that size.
  int other = 0;
  ui::AppIcons::icon(app, 16, &receiver, [&] { ++other; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return other == 1; }, 60000));
  EXPECT_EQ(imageOf(ui::AppIcons::icon(app, 16)).size(), QSize(16, 16));
}

TEST(AppIcons, NoIconOrAnUndecodableOneGivesTheGenericPicture) {
  testsupport::TestEnv env;
  struct Case {
    std::string name, iconFile, bytes;
  };
  const std::vector<Case> cases = {
      {"SansIcone", "", ""},
      {"IconeAbsente", "AppIcon", ""},
      {"IconeCassee", "AppIcon.icns", std::string("icns\0\0\0\x10garbage!", 16)},
      {"PasUneImage", "Icon.png", "ceci n'est pas une image"},
  };
  const QImage generic = ui::symbols::genericApplication(24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string app = bundle(env, c.name, c.iconFile, c.bytes);
    QObject receiver;
    int ready = 0;
    ui::AppIcons::icon(app, 24, &receiver, [&] { ++ready; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready == 1; }, 60000));
    EXPECT_TRUE(sameImage(ui::AppIcons::icon(app, 24), generic));
  }
  // The generic picture is Breeze's, untinted.
  EXPECT_TRUE(sameImage(ui::AppIcons::generic(24), generic));
}

TEST(AppIcons, NothingIsCalledForAReceiverThatIsGone) {
  testsupport::TestEnv env;
  const std::string app = bundle(env, "Partie", "Icon.png", pngBytes());
  int calls = 0;
  {
    auto receiver = std::make_unique<QObject>();
    ui::AppIcons::icon(app, 40, receiver.get(), [&] { ++calls; });
  }
  // A later ask with a live receiver learns of the same decode.
  QObject alive;
  int aliveCalls = 0;
  ui::AppIcons::icon(app, 40, &alive, [&] { ++aliveCalls; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return aliveCalls == 1; }, 60000));
  EXPECT_EQ(calls, 0);
}

}  // namespace
