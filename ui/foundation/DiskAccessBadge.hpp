#pragma once
// Whether the program holds full disk access: a small green line when it
// does; otherwise an orange card that says what is missing, opens the
// system's access settings and, for a user who does not find the program in
// that list, shows the program itself in the file manager.
#include <QWidget>

class QPushButton;
class Store;

namespace ui {

class DiskAccessBadge : public QWidget {
  Q_OBJECT
 public:
  explicit DiskAccessBadge(Store& store, QWidget* parent = nullptr);

  // The card is shown (access missing), else the green line.
  bool showsCard() const;
  QPushButton* requestButton() const { return request_; }
  QPushButton* revealButton() const { return reveal_; }

 private:
  void follow();

  Store& store_;
  QWidget* line_ = nullptr;
  QWidget* card_ = nullptr;
  QPushButton* request_ = nullptr;
  QPushButton* reveal_ = nullptr;
};

}  // namespace ui
