#pragma once
// Qt's own dialogs (the file dialog, standard buttons, message boxes) as
// the rest of the program: French texts and their icons. Done once at the
// graphical start; command-line jobs make no application object.
#include <QStringList>

class QCoreApplication;
class QTranslator;

namespace DialogLook {

// Qt's own texts in French: Qt's translations of "qtbase" (Debian package
// qt6-translations-l10n) from Qt's translations folder, installed on `app`
// (which owns the translator), and French as Qt's default locale (dates and
// sizes in the file dialog). The translator (which also owns the lookup of
// the strings Qt 6 moved to other contexts), or null when Qt's French
// translations are not installed.
QTranslator* speakFrench(QCoreApplication& app);

// The icon names the file dialog's buttons take from the icon theme.
QStringList dialogIconNames();

// Gives Qt's dialogs their icons: when the desktop's icon theme lacks one of
// dialogIconNames(), or draws them too dark to be seen on this program's
// dark buttons, Breeze's dark theme (breeze-dark) is taken from the
// system's icon folders. Returns the theme that serves ("" when none does:
// the desktop's theme stays, with Qt's own icons where it has none).
QString giveDialogsIcons();

}  // namespace DialogLook
