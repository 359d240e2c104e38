#pragma once
// One running graphical application per user: the first start listens on a
// local socket of the user's own; a later start asks it to show its main
// window and leaves.
#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  // "zelvanclean-" + the user id, inside XDG_RUNTIME_DIR (the user's private
  // runtime folder) when the session has one; Qt's socket folder otherwise.
  static QString serverName();

  // True when this process is now the one instance; false when another one
  // answered and was asked to show its window.
  bool claim();

 signals:
  // Another start asked this instance to show its main window.
  void showRequested();

 private:
  void accept();

  QLocalServer* server_ = nullptr;
};
