#pragma once
// One running graphical application per user: the first start listens on a
// local socket in a folder of the user's own; a later start asks it to show
// its main window and leaves. Only the same user is heard, and only the same
// user is asked.
#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  // The folder for the socket and its lock: XDG_RUNTIME_DIR when it is a
  // real folder of the user's, 0700 and writable; otherwise
  // "zelvanclean-<uid>" in the temporary folder, made 0700 and taken only
  // when it is a real folder of the user's open to nobody else. Empty when
  // neither will do; `why` then says why, in French.
  static QString privateFolder(QString* why = nullptr);

  // "zelvanclean-<uid>" inside the private folder; empty without one.
  static QString serverName();

  // True when this process is now the one instance (or runs alone, having
  // no private folder); false when another instance of the same user
  // answered and was asked to show its window.
  bool claim();

 signals:
  // Another start of the same user asked this instance to show its window.
  void showRequested();

 private:
  void accept();

  QLocalServer* server_ = nullptr;
};
