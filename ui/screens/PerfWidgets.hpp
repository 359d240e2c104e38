#pragma once
#include "ui/foundation/Pieces.hpp"
// Small pieces shared by the performance and advisor screens: labels in a
// text style and colour, symbol pictures, glass buttons at a control size,
// and a header row whose trailing control drops under the title when the
// row is too narrow for both.
#include "ui/foundation/Theme.hpp"

#include <QColor>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

namespace ui {

class ElidedLabel;
class WrapLabel;

namespace parts {

// A one-line plain-text label cut with "…".
ElidedLabel* line(const QString& text, const QFont& font, const QColor& color = Qt::white,
                  Qt::TextElideMode mode = Qt::ElideRight);
// A wrapping plain-text label.
WrapLabel* sentence(const QString& text, const QFont& font, const QColor& color = Qt::white);
// A symbol in a box `width` wide (at least the symbol's size).
QLabel* symbol(const QString& name, int size, const QColor& color, int width = 0);
void setSymbol(QLabel* label, const QString& name, int size, const QColor& color);
// A bordered glass button of a control size; the text is escaped for "&".
QPushButton* glassButton(const QString& text, theme::ControlSize size);
// A plain button showing a symbol only, with a help text.
QPushButton* symbolButton(const QString& name, int size, const QColor& color, const QString& help);

// A frameless scroll area that shows what lies under it and has a thin
// scroll bar; its content's background stays off.
void clearScroll(QScrollArea* area);
void setScrollContent(QScrollArea* area, QWidget* content);

}  // namespace parts


// A title and a control on one line; when the width cannot hold both, the
// control goes under the title (left-aligned) instead of overlapping it.
class WrapRow : public QWidget {
  Q_OBJECT
 public:
  WrapRow(QWidget* leading, QWidget* trailing, int spacing = 8, QWidget* parent = nullptr);
  bool wraps() const { return wrapped_; }
  bool wrapsAt(int width) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void place();
  QWidget* leading_;
  QWidget* trailing_;
  int spacing_;
  bool wrapped_ = false;
};

}  // namespace ui
