#pragma once
// Symbols as widgets: a symbol as a label, a plain button showing a symbol
// (made once, or painted with a colour that changes), and the button that
// shows a file in the file manager.
#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <string>

class QLabel;
class QPushButton;

namespace ui {

namespace parts {

// A symbol drawn at `size` in `color`, centred in a fixed label `width`
// wide (at least the symbol's size) and `size` high.
QLabel* symbolLabel(const QString& name, int size, const QColor& color, QWidget* parent = nullptr, int width = 0);
// Shows another symbol or colour in such a label.
void setSymbol(QLabel* label, const QString& name, int size, const QColor& color);

// A plain borderless button showing a symbol of `size` only, in a square
// `box` wide (the symbol's size and 4 when 0), with a help text when one is
// given; a faint face under the pointer.
QPushButton* symbolButton(const QString& name, int size, const QColor& color, const QString& help,
                          QWidget* parent = nullptr, int box = 0);

// A plain button showing "magnifyingglass" that shows `path` in the file
// manager (through the services table).
QPushButton* revealButton(const std::string& path, const QString& tooltip, QWidget* parent = nullptr);

}  // namespace parts

// A plain button painting one symbol whose symbol and colour can change;
// lighter under the pointer, faded when disabled.
class SymbolButton : public QAbstractButton {
  Q_OBJECT
 public:
  SymbolButton(const QString& symbol, int size, const QColor& color, QWidget* parent = nullptr);
  void setSymbol(const QString& symbol);
  QString symbol() const { return symbol_; }
  void setColor(const QColor& color);
  QColor color() const { return color_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString symbol_;
  int size_;
  QColor color_;
  bool hovered_ = false;
};

}  // namespace ui
