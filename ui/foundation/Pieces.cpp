/*
 * Builds small shared interface pieces: a thin line, a busy indicator, a see-through scroll area
 * and a confirmation box, plus the delayed deletion of a widget. The spinner widget only advances
 * a step on its timer and asks for a repaint; the spokes are drawn by a free function that keeps
 * no state, so other painters can use it with a step of their own. The confirmation box returns to
 * its caller at once and reports the choice later through a signal.
 */
#include "ui/foundation/Pieces.hpp"

#include "ui/foundation/ConfirmButtons.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace ui {

namespace {

class Line : public QWidget {
 public:
  Line(double alpha, QWidget* parent) : QWidget(parent), alpha_(alpha) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), theme::white(alpha_)); }

 private:
  double alpha_;
};

}  // namespace

QWidget* divider(QWidget* parent, double alpha) { return new Line(alpha, parent); }

void discardLater(QWidget* widget) {
  if (widget == nullptr) return;
  // Hidden first, so leaving its parent neither shows it as a window nor
  // leaves the focus in it; leaving the parent takes it out of the layouts.
  widget->hide();
  widget->setParent(nullptr);
  // With no parent left to delete the widget, this call is what frees it.
  widget->deleteLater();
}

void drawSpinner(QPainter& painter, const QPointF& centre, double radius, int step) {
  for (int i = 0; i < kSpinnerSteps; ++i) {
    const double angle = 2 * M_PI * i / kSpinnerSteps;
    // Steps since spoke i was the newest, 0 to 11; adding kSpinnerSteps keeps the remainder from
    // going negative. At step 3, spoke 3 has age 0 and full white, spoke 2 age 1 and alpha 0.9375,
    // spoke 4 age 11 and alpha 0.3125.
    const int age = (kSpinnerSteps + step - i) % kSpinnerSteps;
    painter.setPen(QPen(theme::white(1.0 - 0.75 * age / kSpinnerSteps), 1.6, Qt::SolidLine, Qt::RoundCap));
    // Spoke 0 points up and the rest follow clockwise, since y grows downwards: spoke 3 gives (1,
    // 0), to the right.
    const QPointF dir(std::sin(angle), -std::cos(angle));
    painter.drawLine(centre + dir * (radius * 0.45), centre + dir * (radius * 0.95));
  }
}

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(size, size);
  // Whole milliseconds: 1000 / 12 gives 83, so a turn takes about one second.
  timer_.setInterval(1000 / kSpinnerSteps);
  connect(&timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % kSpinnerSteps;
    update();
  });
}

void Spinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!motion::reduced()) timer_.start();
}

// The timer rests while hidden; step_ is kept, so the next show goes on from the same spoke.
void Spinner::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_.stop();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  drawSpinner(p, QPointF(width() / 2.0, height() / 2.0), std::min(width(), height()) / 2.0, step_);
}

QScrollArea* transparentScrollArea(QWidget* content, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width but not below its own minimum; anything wider is cut
  // off, as no horizontal bar shows.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setAttribute(Qt::WA_TranslucentBackground);
  area->viewport()->setAutoFillBackground(false);
  area->setStyleSheet(QStringLiteral(
      "QScrollArea { background: transparent; border: none; }"
      "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
      "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60); border-radius: 4px; min-height: 28px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
  area->setWidget(content);
  // setWidget() turns the content's background on: the window shows through.
  content->setAutoFillBackground(false);
  content->setAttribute(Qt::WA_TranslucentBackground);
  return area;
}

QMessageBox* askFirst(QWidget* over, const QString& title, const QString& message, const QString& confirm,
                      std::function<void()> action, const QString& icon) {
  auto* box = new QMessageBox(over);
  // The box frees itself on closing, so the returned pointer must not be used after that.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  if (icon.isEmpty()) {
    box->setIcon(QMessageBox::NoIcon);
  } else {
    box->setIconPixmap(symbols::pixmap(icon, 40, theme::named(Named::orange), over != nullptr ? over->devicePixelRatioF() : 1.0));
  }
  box->setStyleSheet(zGlassButton() +
                     QStringLiteral("QLabel#qt_msgbox_label { font-weight: 600; }"
                                    "QLabel#qt_msgbox_informativelabel { min-width: 340px; color: rgba(255, 255, 255, 200); }"));
  // Names and reasons come from outside: plain text everywhere.
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(title);
  box->setText(title);
  box->setInformativeText(message);
  // Looked up after setInformativeText(), which creates this label.
  if (auto* info = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    info->setTextFormat(Qt::PlainText);
  }
  QPushButton* yes = box->addButton(confirm, QMessageBox::DestructiveRole);
  QPushButton* no = box->addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
  setConfirmButtons(box, yes, no);
  QObject::connect(box, &QMessageBox::buttonClicked, box, [yes, action = std::move(action)](QAbstractButton* b) {
    // The signal comes for either button, so the action runs for the confirming one alone; an
    // empty action is skipped.
    if (b == yes && action) action();
  });
  box->open();
  return box;
}

}  // namespace ui
