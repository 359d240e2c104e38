#include "shell/SingleInstance.hpp"

#include "platform/Paths.hpp"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 2000;
constexpr auto kLockPatience = std::chrono::seconds(1);
constexpr auto kLockRetry = std::chrono::milliseconds(50);
const QByteArray kShow = QByteArrayLiteral("show\n");

QString baseName() { return QStringLiteral("zelvanclean-%1").arg(::getuid()); }

// Empty when `path` is a real folder (not a link) of this user's, open to
// nobody else and writable; otherwise the reason, in French.
QString unfit(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) return QStringLiteral("%1 est introuvable").arg(path);
  if (S_ISLNK(st.st_mode)) return QStringLiteral("%1 est un lien").arg(path);
  // The checks bear on what was opened, whatever lies at the path by then.
  const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return QStringLiteral("%1 n'est pas un dossier").arg(path);
  QString why;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = QStringLiteral("%1 n'est pas un dossier");
  } else if (st.st_uid != ::geteuid()) {
    why = QStringLiteral("%1 appartient à un autre utilisateur");
  } else if ((st.st_mode & 0777) != 0700) {
    why = QStringLiteral("%1 n'est pas réservé à son propriétaire");
  } else if (::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    why = QStringLiteral("%1 n'est pas accessible en écriture");
  }
  ::close(fd);
  return why.isEmpty() ? why : why.arg(path);
}

// True when the other end of the connected local socket `fd` runs as this
// user (for a client, the user who made the listening socket).
bool sameUser(qintptr fd) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  return fd >= 0 && ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 &&
         size == sizeof cred && cred.uid == ::geteuid();
}

// An exclusive lock on `path` (made 0600, never through a link), tried for
// about a second: no start waits longer on another one.
class InstanceLock {
 public:
  explicit InstanceLock(const QString& path) {
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd_ < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      std::this_thread::sleep_for(kLockRetry);
    }
  }
  ~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::privateFolder(QString* why) {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (QDir::isAbsolutePath(runtime)) {
    const QString folder = QDir::cleanPath(runtime);
    if (unfit(folder).isEmpty()) return folder;
  }
  const QString folder = QDir::cleanPath(QFile::decodeName(platform::tempDir().c_str())) + '/' + baseName();
  // Made private from the start; one found there is taken only when it is.
  ::mkdir(QFile::encodeName(folder).constData(), 0700);
  QString reason = unfit(folder);
  if (reason.isEmpty()) return folder;
  if (why != nullptr) *why = std::move(reason);
  return {};
}

QString SingleInstance::serverName() {
  const QString folder = privateFolder();
  return folder.isEmpty() ? QString() : folder + '/' + baseName();
}

bool SingleInstance::claim() {
  QString why;
  const QString folder = privateFolder(&why);
  if (folder.isEmpty()) {
    // Nowhere to meet another start safely: this one runs alone.
    std::fprintf(stderr,
                 "Zelvan Clean : aucun dossier privé pour trouver une fenêtre déjà ouverte (%s) ; "
                 "l'application démarre seule.\n",
                 why.toUtf8().constData());
    return true;
  }
  const QString name = folder + '/' + baseName();
  // Two starts at the same moment: the second waits here (a second at most)
  // until the first listens, then finds it.
  InstanceLock lock(name + QStringLiteral(".lock"));

  QLocalSocket socket;
  socket.connectToServer(name);
  if (socket.waitForConnected(kWaitMs)) {
    // Only an instance of the same user is asked to show itself.
    if (sameUser(socket.socketDescriptor())) {
      socket.write(kShow);
      socket.waitForBytesWritten(kWaitMs);
      socket.disconnectFromServer();
      if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWaitMs);
      return false;
    }
    socket.abort();
  }
  // Nobody of this user answers: a socket left by an ended instance, or
  // one that is not this user's, goes.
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
    // Another user's program is not heard.
    if (!sameUser(peer->socketDescriptor())) {
      peer->abort();
      peer->deleteLater();
      continue;
    }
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
