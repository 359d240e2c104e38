#include "shell/DialogLook.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

namespace DialogLook {

namespace {

// Whether the theme in use has every icon of the file dialog, drawn light
// enough to be seen on the program's dark buttons (a light desktop's theme
// draws them dark).
bool themeServes() {
  if (QIcon::themeName().isEmpty()) return false;
  for (const QString& name : dialogIconNames()) {
    if (!QIcon::hasThemeIcon(name)) return false;
  }
  const QImage arrow = QIcon::fromTheme(QStringLiteral("go-previous")).pixmap(22, 22).toImage();
  long long gray = 0;
  int opaque = 0;
  for (int y = 0; y < arrow.height(); ++y) {
    for (int x = 0; x < arrow.width(); ++x) {
      const QRgb p = arrow.pixel(x, y);
      if (qAlpha(p) < 128) continue;
      gray += qGray(p);
      ++opaque;
    }
  }
  return opaque > 0 && gray / opaque >= 128;
}

// Qt 6 moved the names of file types ("Folder", "Drive"…) from the file
// dialog's context to the icon provider's; Qt's French translations still
// file them under the older one, where this looks them up.
class MovedContexts : public QTranslator {
 public:
  MovedContexts(const QTranslator* qtbase, QObject* parent) : QTranslator(parent), qtbase_(qtbase) {}
  QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    return qtbase_->translate("QFileDialog", source, disambiguation, n);
  }
  bool isEmpty() const override { return false; }

 private:
  const QTranslator* qtbase_;
};

}  // namespace

QTranslator* speakFrench(QCoreApplication& app) {
  const QLocale french(QLocale::French, QLocale::France);
  QLocale::setDefault(french);
  auto* translator = new QTranslator(&app);
  if (!translator->load(french, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(new MovedContexts(translator, translator));
  return translator;
}

QStringList dialogIconNames() {
  // Back, forward, parent folder, new folder, list and detail views.
  return {QStringLiteral("go-previous"),     QStringLiteral("go-next"),
          QStringLiteral("go-up"),           QStringLiteral("folder-new"),
          QStringLiteral("view-list-icons"), QStringLiteral("view-list-details")};
}

QString giveDialogsIcons() {
  if (themeServes()) return QIcon::themeName();
  QStringList paths = QIcon::themeSearchPaths();
  const QStringList shared =
      QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory);
  for (const QString& folder : shared) {
    if (!paths.contains(folder)) paths << folder;
  }
  QIcon::setThemeSearchPaths(paths);
  const QString before = QIcon::themeName();
  const QString breeze = QStringLiteral("breeze-dark");
  for (const QString& folder : paths) {
    if (!QFileInfo::exists(folder + QLatin1Char('/') + breeze + QStringLiteral("/index.theme"))) continue;
    QIcon::setThemeName(breeze);
    if (themeServes()) return breeze;
    break;
  }
  // Nothing better: the desktop's theme, and Qt's own icons where it has none.
  QIcon::setThemeName(before);
  return QString();
}

}  // namespace DialogLook
