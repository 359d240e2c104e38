// Qt's own dialogs at the graphical start: French texts from Qt's
// translations, and the file dialog's toolbar icons from the Breeze theme
// when the desktop's theme has none.
#include "shell/DialogLook.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QToolButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

TEST(DialogLook, QtsOwnTextsSpeakFrench) {
  QTranslator* translator = DialogLook::speakFrench(*QCoreApplication::instance());
  ASSERT_NE(translator, nullptr) << "Qt's French translations (qt6-translations-l10n) are missing";
  struct Case {
    const char* context;
    const char* english;
    const char* french;
  };
  const Case cases[] = {
      {"QPlatformTheme", "Cancel", "Annuler"},
      {"QPlatformTheme", "Save", "Enregistrer"},
      {"QFileDialog", "Save As", "Enregistrer sous"},
      {"QFileDialog", "Back", "Précédent"},
      {"QAbstractFileIconProvider", "Folder", "Dossier"},  // the type column of the file list
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QCoreApplication::translate(c.context, c.english).toStdString(), c.french);
  }
  EXPECT_EQ(QLocale().language(), QLocale::French);
  delete translator;  // and what it owns; a translator deleted is removed
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
  EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), QStringLiteral("Folder"));
}

TEST(DialogLook, TheFileDialogGetsItsIcons) {
  testsupport::TestEnv env;
  const QString theme = QIcon::themeName();
  const QStringList paths = QIcon::themeSearchPaths();
  // A dark theme of the desktop that has the six icons.
  const QString own = QString::fromStdString(env.base() + "/icons");
  fixtures::writeFile(env.base() + "/icons/Nocturne/index.theme",
                      "[Icon Theme]\nName=Nocturne\nDirectories=actions/22\n\n[actions/22]\nSize=22\nType=Fixed\n");
  for (const QString& name : DialogLook::dialogIconNames()) {
    const std::string file = "/actions/22/" + name.toStdString() + ".svg";
    fixtures::writeFile(env.base() + "/icons/Nocturne" + file, fixtures::readFile("/usr/share/icons/breeze-dark" + file));
  }
  QIcon::setThemeSearchPaths(paths + QStringList{own});
  struct Case {
    const char* what;
    QString desktopTheme;
    QString expected;
  };
  const Case cases[] = {
      {"a desktop without a theme", QString(), QStringLiteral("breeze-dark")},
      {"a theme without these icons", QStringLiteral("hicolor"), QStringLiteral("breeze-dark")},
      {"a light theme: dark icons on dark buttons", QStringLiteral("breeze"), QStringLiteral("breeze-dark")},
      {"a dark theme that has them stays", QStringLiteral("Nocturne"), QStringLiteral("Nocturne")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QIcon::setThemeName(c.desktopTheme);
    EXPECT_EQ(DialogLook::giveDialogsIcons(), c.expected);
    EXPECT_EQ(QIcon::themeName(), c.expected);

    // The six buttons of the file dialog's toolbar draw light strokes, seen
    // on the program's dark buttons (Qt's own fallback arrows are black).
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    int drawn = 0;
    for (QToolButton* button : dialog.findChildren<QToolButton*>()) {
      const QImage image = button->icon().pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
      int light = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QRgb p = image.pixel(x, y);
          light += qAlpha(p) > 128 && qGray(p) > 160 ? 1 : 0;
        }
      }
      if (light >= 4) ++drawn;
    }
    EXPECT_EQ(drawn, 6);
  }
  QIcon::setThemeSearchPaths(paths);
  QIcon::setThemeName(theme);
}

}  // namespace
