/*
 * Checks the drawing of named symbols: a known name gives a picture in the requested tint, an
 * unknown one a small grey dot, and asking twice gives the same cached picture. One helper gathers
 * names from the tables that hold them into a set, which the tint test and the gallery sheet both
 * walk. Two others reduce a picture to its strongest colour and its number of opaque pixels, so
 * the tests need no reference images. The gallery is saved for a person to look at; the test
 * itself checks only that the saving worked.
 */
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include "assistant/Section.hpp"
#include "engine/JunkScanner.hpp"
#include "fixtures/JunkHome.hpp"
#include "space/SpaceMap.hpp"
#include "space/StorageScanner.hpp"
#include "support/TestEnv.hpp"
#include "ui/support/UiPictures.hpp"

#include <QPainter>

#include <gtest/gtest.h>

#include <set>

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Every symbol name the program can show, from the tables that hold them.
std::set<QString> shownNames() {
  // A set, so a name found in several tables is checked once, and its sorted order keeps the
  // gallery's layout the same from run to run.
  std::set<QString> names;
  for (Section s : sections::kAll) names.insert(qs(sections::icon(s)));
  {
    // The environment lives for this block only. The scan has to run inside it, after the junk
    // home is made, and the icon names are copied out before it goes.
    testsupport::TestEnv env;
    fixtures::makeJunkHome(env);
    const auto categories = JunkScanner::scan();
    // A category the scan did not find would quietly take its icon out of the checks, so the count
    // is compared too.
    EXPECT_EQ(categories.size(), fixtures::JunkHome::categoryOrder().size());
    for (const JunkCategory& c : categories) names.insert(QString::fromStdString(c.icon));
  }
  // The privacy traces: Safari, the Chromium browsers, recent items, the
  // download registry, the terminal history.
  for (const char* n : {"safari", "globe", "shield", "circle.hexagongrid", "clock.arrow.circlepath",
                        "arrow.down.doc", "terminal"})
    names.insert(QString::fromLatin1(n));
  for (const auto& style : StorageScanner::styles) names.insert(qs(style.icon));
  for (auto level : {SpaceRisk::Level::safe, SpaceRisk::Level::review, SpaceRisk::Level::keep})
    names.insert(qs(SpaceRisk::icon(level)));
  for (const QString& n : ui::symbols::tableNames()) names.insert(n);
  // The compositions the screens use.
  for (const char* n : {"trash.circle", "questionmark.circle", "questionmark.circle.fill", "checkmark.circle.fill",
                        "xmark.circle.fill", "folder.badge.questionmark"})
    names.insert(QString::fromLatin1(n));
  return names;
}

// The most opaque pixel, un-premultiplied.
QColor strongest(const QImage& img) {
  // Starts from a fully transparent pixel. Of equally opaque pixels the first one met is kept, and
  // an empty picture gives alpha 0, which the tint test then refuses.
  QRgb best = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) > qAlpha(best)) best = img.pixel(x, y);
  return QColor::fromRgba(best);
}

// Half-covered edge pixels do not count: the alpha must be above 128.
int opaquePixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 128;
  return n;
}

TEST(Symbols, EveryNameTheProgramShowsIsATintedPicture) {
  const QColor tint = ui::theme::named(ui::Named::orange);
  const auto names = shownNames();
  // A lower bound, so that tables coming out nearly empty cannot make the loop below pass on a
  // handful of names.
  EXPECT_GT(names.size(), 60u);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(ui::symbols::known(name));
    const QImage img = ui::symbols::image(name, 44, tint);
    ASSERT_EQ(img.size(), QSize(44, 44));
    EXPECT_GT(opaquePixels(img), 44);  // more than a dot
    const QColor c = strongest(img);
    EXPECT_EQ(c.alpha(), 255);
    // The 2 leaves room for rounding in the tinting.
    EXPECT_NEAR(c.red(), tint.red(), 2);
    EXPECT_NEAR(c.green(), tint.green(), 2);
    EXPECT_NEAR(c.blue(), tint.blue(), 2);
  }
}

TEST(Symbols, GalleryPicture) {
  // Every symbol in white and in its table's colours, for the eye.
  const auto names = shownNames();
  const int cell = 56, columns = 16;
  // The row count is rounded up: 65 names give (65 + 15) / 16 = 5 rows, the last one holding a
  // single symbol.
  QImage sheet(columns * cell, static_cast<int>((names.size() + columns - 1) / columns) * cell,
               QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(24, 24, 30));
  QPainter p(&sheet);
  int i = 0;
  for (const QString& name : names) {
    // The margin of 12 centres a 32 pixel picture in its 56 pixel cell. Symbol 17 falls in column
    // 1 of row 1, at (68, 68).
    const QPoint at((i % columns) * cell + 12, (i / columns) * cell + 12);
    p.drawImage(at, ui::symbols::image(name, 32, i % 2 ? Qt::white : ui::theme::named(ui::Named::teal)));
    ++i;
  }
  p.end();
  EXPECT_TRUE(sheet.save(uitest::picturesFolder() + QStringLiteral("/symbols-all-table.png")));
}

TEST(Symbols, UnknownNamesDrawASmallNeutralDot) {
  // The last name ends like a real composition; a familiar ending must not make it known.
  for (const char* name : {"no.such.symbol", "", "nothing.circle.fill"}) {
    EXPECT_FALSE(ui::symbols::known(QString::fromLatin1(name))) << name;
    const QImage img = ui::symbols::image(QString::fromLatin1(name), 44, Qt::red);
    const int n = opaquePixels(img);
    EXPECT_GT(n, 0) << name;
    // At most an eighth of the picture, so fewer than 242 of its 1936 pixels.
    EXPECT_LT(n, 44 * 44 / 8) << name;
    const QColor c = strongest(img);
    EXPECT_EQ(c.rgb(), ui::theme::named(ui::Named::gray).rgb()) << name;  // grey, whatever the tint
  }
}

TEST(Symbols, PicturesAreMadeAtTheDevicePixelSizeAndCached) {
  const QPixmap pm = ui::symbols::pixmap(QStringLiteral("trash"), 20, Qt::white, 2.0);
  EXPECT_EQ(pm.size(), QSize(40, 40));
  EXPECT_EQ(pm.devicePixelRatio(), 2.0);
  const QImage a = ui::symbols::image(QStringLiteral("sparkles"), 30, Qt::white);
  const QImage b = ui::symbols::image(QStringLiteral("sparkles"), 30, Qt::white);
  // Equal cache keys mean both images share the same data, so the second call drew nothing anew.
  // Another tint must give another picture, or a red request would return the white one.
  EXPECT_EQ(a.cacheKey(), b.cacheKey());
  EXPECT_NE(ui::symbols::image(QStringLiteral("sparkles"), 30, Qt::red).cacheKey(), a.cacheKey());
  // The generic application picture keeps its own colours.
  const QImage app = ui::symbols::genericApplication(32);
  EXPECT_GT(opaquePixels(app), 32);
}

}  // namespace
