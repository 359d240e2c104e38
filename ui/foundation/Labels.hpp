#pragma once
// Text widgets. Every text shown is plain text (Qt would otherwise render
// markup from names, paths or messages). One-line texts that may not fit are
// cut with "…" (at the end or in the middle); sentences wrap.
#include <QLabel>
#include <QString>

#include <memory>
#include <string_view>

namespace ui {

// A one-line label that cuts its text with "…" when narrower than it; it
// can shrink to almost nothing in a layout.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString& text = {}, Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);
  ~ElidedLabel() override;
  void setElideMode(Qt::TextElideMode mode);
  Qt::TextElideMode elideMode() const { return mode_; }
  // The text as painted at the current width.
  QString shownText() const;
  bool isElided() const { return shownText() != text(); }
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;
  // How many times the text was cut and shaped for painting: a paint of
  // the same text, font, width and cut draws the shaped text kept.
  int textLayouts() const { return layouts_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Shaped;
  Qt::TextElideMode mode_;
  std::unique_ptr<Shaped> shaped_;
  int layouts_ = 0;
};

// A label for sentences: plain text, wrapped at word boundaries, as tall as
// its width needs.
class WrapLabel : public QLabel {
  Q_OBJECT
 public:
  explicit WrapLabel(const QString& text = {}, QWidget* parent = nullptr);
};

// Text for a button or a menu entry built from outside data: "&" doubled so
// it shows instead of becoming a keyboard mnemonic.
QString escapeMnemonic(const QString& text);

// A label's colour, made legible on the window's brightest surface
// (theme::legible): a colour that would not read there comes out lighter.
void setTextColor(QWidget* label, const QColor& color);

// QString from UTF-8.
inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace ui
