/*
 * Work is posted to the application object's event loop, which tests the receiver only when it
 * runs it; without an application the work is dropped.
 */
#include "ui/foundation/GuiThread.hpp"

#include <QCoreApplication>
#include <QThreadPool>

namespace ui {

void onGuiThread(const QPointer<QObject>& receiver, std::function<void()> work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(
      app,
      [receiver, work = std::move(work)] {
        if (receiver) work();
      },
      Qt::QueuedConnection);
}

void inWorker(std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }

}  // namespace ui
