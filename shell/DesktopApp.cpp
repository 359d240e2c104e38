#include "shell/DesktopApp.hpp"

#include "state/Work.hpp"

#include "engine/Journal.hpp"
#include "shell/Automation.hpp"
#include "shell/DialogLook.hpp"
#include "shell/MainWindow.hpp"
#include "shell/MenuBarView.hpp"
#include "shell/Signals.hpp"
#include "shell/SingleInstance.hpp"
#include "shell/StoreWiring.hpp"
#include "shell/UiWiring.hpp"
#include "state/Store.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/RootView.hpp"
#include "ui/foundation/Theme.hpp"
#include "state/StoreServices.hpp"

#include <QApplication>
#include <QEventLoop>

#include <algorithm>
#include <clocale>

namespace {

// The running application, for the stop-signal thread's request.
QPointer<DesktopApp> gRunning;

// QApplication keeps argc and argv for its whole life.
struct Arguments {
  explicit Arguments(const std::vector<std::string>& args) : strings(args) {
    if (strings.empty()) strings.emplace_back("zelvanclean");
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    count = static_cast<int>(strings.size());
  }
  std::vector<std::string> strings;
  std::vector<char*> pointers;
  int count = 0;
};

bool isSet(const char* name) { return !qEnvironmentVariableIsEmpty(name); }

// Qt sets the C library's locale from the environment; the engines' number
// formatting assumes "C".
void numbersInC() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace

DesktopApp::DesktopApp(Store& store, Options options, QObject* parent)
    : QObject(parent), store_(store), options_(std::move(options)) {
  window_ = new MainWindow(store_, [this] { requestQuit(); });
  QApplication::setQuitOnLastWindowClosed(true);
  trayPoll_.setInterval(options_.trayPollMs);
  connect(&trayPoll_, &QTimer::timeout, this, &DesktopApp::lookForTray);
  trayGrace_.setSingleShot(true);
  trayGrace_.setInterval(options_.trayGraceMs);
  connect(&trayGrace_, &QTimer::timeout, this, [this] {
    trayPoll_.stop();
    openMainWindow();
  });
  gRunning = this;
  Signals::setStopHandler(&DesktopApp::stopRequested);
}

DesktopApp::~DesktopApp() {
  Signals::setStopHandler(nullptr);
  delete extra_;
  delete window_;
}

bool DesktopApp::trayAvailable() const {
  return options_.trayAvailable ? options_.trayAvailable() : MenuBarExtra::available();
}

void DesktopApp::addExtra() {
  if (extra_ != nullptr || finishing_) return;
  extra_ = new MenuBarExtra(store_, [this] { openMainWindow(); }, [this] { requestQuit(); });
  // With a tray, closing the window only hides it.
  QApplication::setQuitOnLastWindowClosed(false);
}

void DesktopApp::start() {
  if (trayAvailable()) addExtra();
  if (!options_.hidden) {
    openMainWindow();
    return;
  }
  if (extra_ != nullptr) return;
  trayPoll_.start();
  trayGrace_.start();
}

void DesktopApp::lookForTray() {
  if (!trayAvailable()) return;
  trayPoll_.stop();
  trayGrace_.stop();
  addExtra();
}

void DesktopApp::openMainWindow() {
  if (finishing_) return;
  trayPoll_.stop();
  trayGrace_.stop();
  if (window_->isMinimized()) window_->showNormal();
  window_->show();
  window_->raise();
  window_->activateWindow();
  // An open first-run sheet stays above the window and keeps the keyboard.
  // On a first show it is not open yet: it opens once the window is on
  // screen.
  window_->rootView()->bringOnboardingForward();
}

void DesktopApp::requestQuit() {
  if (finishing_) return;
  QCoreApplication::quit();
}

void DesktopApp::stopRequested(int) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(
      app,
      [] {
        if (gRunning) gRunning->requestQuit();
      },
      Qt::QueuedConnection);
}

int DesktopApp::exec() {
  const int status = QApplication::exec();
  finish();
  return status;
}

void DesktopApp::finish() {
  finishing_ = true;
  // A further stop request is only noted: the removals below must end.
  Signals::setDeferred(true);
  trayPoll_.stop();
  trayGrace_.stop();
  // Nothing is left to start a new action from.
  delete extra_;
  extra_ = nullptr;
  window_->hide();
  // Scans stop at their next folder; removal batches run to their end.
  store_.cancelScans();
  work::shared().cancel();
  QFuture<void> idle = store_.waitForIdle();
  if (!idle.isFinished()) {
    emit waitingForRemovals();
    QEventLoop loop;
    idle.then(&loop, [&loop] { loop.quit(); });
    if (!idle.isFinished()) loop.exec();
  }
  Journal::flush();
  Signals::setDeferred(false);
}

std::function<void(QObject*, std::function<void()>)> DesktopApp::activationSource() {
  return [](QObject* context, std::function<void()> onActivate) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) return;
    QObject::connect(app, &QGuiApplication::applicationStateChanged, context,
                     [onActivate = std::move(onActivate)](Qt::ApplicationState state) {
                       if (state == Qt::ApplicationActive) onActivate();
                     });
  };
}

bool DesktopApp::displayReachable() {
  return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

int DesktopApp::runOffscreen(const std::vector<std::string>& args, const std::function<int()>& job) {
  if (!isSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // These jobs print nothing: Qt's own remarks (the offscreen platform's
  // notes on window hints, a picture that cannot be decoded) are dropped.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  Arguments arguments(args);
  QApplication app(arguments.count, arguments.pointers.data());
  numbersInC();
  ui::theme::applyApplicationLook(app);
  // Pictures show every view at rest.
  ui::motion::setReduced(true);
  return job();
}

int DesktopApp::run(const std::vector<std::string>& args) {
  Arguments arguments(args);
  QApplication app(arguments.count, arguments.pointers.data());
  numbersInC();
  // The window's class ("Zelvan Clean", the menu entry's StartupWMClass) and
  // the entry itself, by which the desktop ties the window to the menu entry.
  QCoreApplication::setApplicationName(QStringLiteral("Zelvan Clean"));
  QGuiApplication::setDesktopFileName(QString::fromUtf8(Notifier::kDesktopEntry.data(),
                                                        static_cast<qsizetype>(Notifier::kDesktopEntry.size())));
  SingleInstance instance;
  if (!instance.claim()) return 0;
  ui::theme::applyApplicationLook(app);
  DialogLook::speakFrench(app);
  DialogLook::giveDialogsIcons();
  wireUiServices();
  StoreServices services = appStoreServices();
  services.watchActivation = activationSource();
  Store store(std::move(services));
  Options options;
  options.hidden = std::find(args.begin(), args.end(), "--hidden") != args.end();
  DesktopApp desktop(store, std::move(options));
  connect(&instance, &SingleInstance::showRequested, &desktop, &DesktopApp::openMainWindow);
  desktop.start();
  return desktop.exec();
}
