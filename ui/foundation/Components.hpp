#pragma once
// The building blocks every screen shares: the section header, the large
// action button, the glass card, the progress ring and the placeholder of
// an empty list. None keeps results or starts work: each shows what its
// caller hands over.
#include "assistant/Section.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Motion.hpp"

#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace ui {

// The section header: the section's symbol in a tinted glass disc with a
// glow, its title (34, bold, rounded) and a one-line subtitle.
class Header : public QWidget {
  Q_OBJECT
 public:
  Header(Section section, const QString& subtitle, QWidget* parent = nullptr);
  void setSubtitle(const QString& subtitle);

 private:
  ElidedLabel* subtitle_;
};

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

// Content on glass: 18 of padding, full width, rounded rectangle of 22.
class Card : public GlassSurface {
  Q_OBJECT
 public:
  // An empty card; put the content into body()'s layout.
  explicit Card(QWidget* parent = nullptr);
  // A card around `content`.
  explicit Card(QWidget* content, QWidget* parent);
  QWidget* body() const { return body_; }
  QVBoxLayout* bodyLayout() const;

 private:
  QWidget* body_;
};

// A progress ring: a 110 dial on a glass disc, the track, the arc from the
// top clockwise (clamped to [0.001, 1], round caps, a glow), the label in
// the middle with equal-width digits, the caption under it. The arc moves
// with a 0.6 s spring; a value that is not finite draws as 0.
class Ring : public QWidget {
  Q_OBJECT
 public:
  Ring(double value, const QColor& tint, const QString& label, const QString& caption, QWidget* parent = nullptr);
  void setValue(double value);
  double value() const { return value_; }
  // The fraction drawn right now (moves toward the clamped value).
  double shownFraction() const { return shown_; }
  void setLabel(const QString& label);
  void setCaption(const QString& caption);
  void setTint(const QColor& tint);
  // The drawn fraction for a value: min(value, 1) raised to 0.001.
  static double clampedFraction(double value);

 private:
  friend class RingDial;
  double value_ = 0;
  double shown_ = 0.001;
  QColor tint_;
  QString label_;
  QWidget* dial_;
  ElidedLabel* caption_;
  motion::Animation animation_;
};

// The sentence of an empty list, centred in all the room it is given.
class EmptyHint : public QWidget {
  Q_OBJECT
 public:
  explicit EmptyHint(const QString& text, QWidget* parent = nullptr);

 private:
  WrapLabel* label_;
};

}  // namespace ui
