#pragma once
// Handing work between the GUI thread and workers. A worker never touches a
// widget: it posts its answer to the GUI thread, where the answer is dropped
// when the object it was meant for is gone.
#include <QObject>
#include <QPointer>

#include <functional>

namespace ui {

// Runs `work` on the GUI thread soon, unless `receiver` has been destroyed by
// then. Callable from any thread; `receiver` must have been taken on the GUI
// thread (a QPointer made there and copied along).
void onGuiThread(const QPointer<QObject>& receiver, std::function<void()> work);

// Runs `work` on the shared pool of worker threads.
void inWorker(std::function<void()> work);

}  // namespace ui
