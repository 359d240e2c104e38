#include "shell/SingleInstance.hpp"

#include "platform/AtomicFile.hpp"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {

constexpr int kWaitMs = 2000;
const QByteArray kShow = QByteArrayLiteral("show\n");

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName() {
  const QString name = QStringLiteral("zelvanclean-%1").arg(::getuid());
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return QDir(runtime).filePath(name);
  return name;
}

bool SingleInstance::claim() {
  const QString name = serverName();
  // Two starts at the same moment: the second waits here until the first
  // listens, then finds it.
  const std::string lockPath = (QFileInfo(name).isAbsolute() ? name : QDir::temp().filePath(name)).toStdString();
  platform::FileLock lock(lockPath);

  QLocalSocket socket;
  socket.connectToServer(name);
  if (socket.waitForConnected(kWaitMs)) {
    socket.write(kShow);
    socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWaitMs);
    return false;
  }
  // Nobody answers: a socket left by an ended instance goes.
  QLocalServer::removeServer(name);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
  // Without the socket the program still runs, as a lone instance.
  server_->listen(name);
  return true;
}

void SingleInstance::accept() {
  while (QLocalSocket* peer = server_->nextPendingConnection()) {
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    auto read = [this, peer] {
      // Only the one request is understood; anything else is dropped.
      while (peer->canReadLine()) {
        if (peer->readLine(64) == kShow) emit showRequested();
      }
      if (peer->bytesAvailable() > 64) peer->abort();
    };
    connect(peer, &QLocalSocket::readyRead, this, read);
    read();
  }
}
