#pragma once
// The buttons of the screens: the large action button and the bordered
// glass button of a control size.
#include "ui/foundation/Theme.hpp"

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <functional>

namespace ui {

// The large action button: extra large, at least 150 wide, headline text,
// a spinner left of the title while busy (and disabled meanwhile);
// prominent = filled with the tint, else plain glass.
class BigButton : public QPushButton {
  Q_OBJECT
 public:
  BigButton(const QString& title, const QColor& tint, bool busy, bool prominent, std::function<void()> action,
            QWidget* parent = nullptr);
  void setTitle(const QString& title);
  QString title() const { return title_; }
  void setBusy(bool busy);
  bool busy() const { return busy_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void syncSpinner();
  QString title_;
  bool busy_ = false;
  int spinnerStep_ = 0;
  QTimer spinner_;
  std::function<void()> action_;
};

namespace parts {

// A bordered glass button of a control size; the text is escaped for "&".
QPushButton* glassButton(const QString& text, theme::ControlSize size);

}  // namespace parts
}  // namespace ui
