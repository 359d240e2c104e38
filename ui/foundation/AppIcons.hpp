#pragma once
// Application icons at the size drawn: a bundle's icon decoded on a worker,
// cached by path and size, or the generic application symbol.
#include <QObject>
#include <QPixmap>

#include <functional>
#include <string>

class QLabel;
class QWidget;

namespace ui {

class AppIcons {
 public:
  // The icon of `bundle` at `size` (device-independent pixels). Until its file
  // is decoded (on a worker) the generic symbol is returned and `ready` is
  // called later on the GUI thread, while `receiver` still exists.
  static QPixmap icon(const std::string& bundle, int size, QObject* receiver = nullptr,
                      std::function<void()> ready = {});
  // The generic application symbol.
  static QPixmap generic(int size);
};

namespace parts {

// An application's icon at `size` as a label (the generic one until its
// file is decoded on a worker; then the label shows the decoded one).
QLabel* appIcon(const std::string& bundle, int size, QWidget* parent = nullptr);

}  // namespace parts

}  // namespace ui
