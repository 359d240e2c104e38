#pragma once
// The "À propos de Zelvan Clean" window: the drawn icon, the name, the
// version from the bundle and the credits line.
#include <QDialog>
#include <QString>

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* parent = nullptr);

  // "Version " + short version + " (" + build + ")" from the bundle's
  // Info.plist (an absent value reads as empty).
  static QString versionLine();
  static constexpr const char* kCredits = "Créé et développé par Tovarek.";
};
