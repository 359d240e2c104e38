#include "ui/support/UiPictures.hpp"

#include "ui/support/Dialogs.hpp"
#include "ui/support/LayoutAudit.hpp"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace uitest {
namespace {

// The dark window with a soft glow where the aurora would be.
class PictureWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(14, 16, 22));
    // Each glow keeps one colour and fades only its alpha to 0, so its rim leaves no edge. At 1100
    // × 720 this one is centred at (330, 180) with a radius of 770.
    QRadialGradient glow(QPointF(width() * 0.3, height() * 0.25), width() * 0.7);
    glow.setColorAt(0, QColor(0x6A, 0xC4, 0xDC, 70));
    glow.setColorAt(1, QColor(0x6A, 0xC4, 0xDC, 0));
    p.fillRect(rect(), glow);
    QRadialGradient second(QPointF(width() * 0.85, height() * 0.9), width() * 0.6);
    second.setColorAt(0, QColor(0x5E, 0x5C, 0xE6, 60));
    second.setColorAt(1, QColor(0x5E, 0x5C, 0xE6, 0));
    p.fillRect(rect(), second);
  }
};

std::vector<QDialog*> dialogsOf(QWidget* window) {
  std::vector<QDialog*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* d = qobject_cast<QDialog*>(w);
    // A dialog without a parent is left out, and so is one opened from another dialog, whose
    // parent's window is that dialog.
    if (d != nullptr && d->isVisible() && d->parentWidget() != nullptr && d->parentWidget()->window() == window)
      out.push_back(d);
  }
  return out;
}

void layOut(QWidget* w, QSize size) {
  // Must be set before show(), or the window would appear on the display. Showing is still needed,
  // as it polishes the widgets and makes the children visible.
  w->setAttribute(Qt::WA_DontShowOnScreen);
  w->resize(size);
  if (!w->isVisible()) w->show();
  // Applies the new size at once instead of waiting for a posted layout request.
  if (w->layout() != nullptr) w->layout()->activate();
  settle();
}

}  // namespace

QString picturesFolder() {
  const QString folder = QStringLiteral(ZELVAN_UI_PICTURES);
  QDir().mkpath(folder);
  return folder;
}

std::unique_ptr<QWidget> window(QWidget* content, bool fill) {
  auto w = std::make_unique<PictureWindow>();
  auto* column = new QVBoxLayout(w.get());
  column->setContentsMargins(30, 30, 30, 30);
  column->setSpacing(18);
  // Adding the content gives it the window as parent, so whoever holds the returned pointer owns
  // both.
  column->addWidget(content);
  // The stretch takes the spare height that the content would otherwise be given.
  if (!fill) column->addStretch(1);
  return w;
}

std::unique_ptr<QWidget> screenWindow(QWidget* screen, bool fill) {
  auto* host = new QWidget;
  auto* row = new QHBoxLayout(host);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // With the window's margin of 30 the screen starts at 278. At 1100 wide it gets 1100 - 60 - 248
  // = 792, at 940 it gets 632.
  row->addSpacing(kSidebarRoom);
  row->addWidget(screen, 1);
  return window(host, fill);
}

QImage render(QWidget* window, QSize size) {
  layOut(window, size);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is filled before anything is drawn.
  image.fill(Qt::black);
  window->render(&image);
  const std::vector<QDialog*> dialogs = dialogsOf(window);
  if (dialogs.empty()) return image;
  QPainter p(&image);
  // Dims the window behind its dialogs, once however many are open.
  p.fillRect(image.rect(), QColor(0, 0, 0, 90));
  for (QDialog* d : dialogs) {
    d->adjustSize();
    QImage sheet(d->size(), QImage::Format_ARGB32_Premultiplied);
    // Transparent, so that whatever the dialog leaves unpainted shows the dimmed window.
    sheet.fill(Qt::transparent);
    d->render(&sheet);
    // A dialog 420 wide in a window 1100 wide starts at x = 340.
    const QPoint at((size.width() - d->width()) / 2, 40);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 56), 1));
    p.setBrush(Qt::NoBrush);
    p.drawImage(at, sheet);
    // The half-pixel inset centres the one-pixel outline on the dialog's outermost pixels, which
    // keeps it sharp.
    p.drawRect(QRectF(at, d->size()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
  return image;
}

std::vector<std::string> pictures(QWidget* window, const std::string& screen, const std::string& state) {
  std::vector<std::string> problems;
  for (QSize size : kWindowSizes) {
    const QImage image = render(window, size);
    const QString name = QStringLiteral("%1/%2-%3-%4x%5.png")
                             .arg(picturesFolder(), QString::fromStdString(screen), QString::fromStdString(state))
                             .arg(size.width())
                             .arg(size.height());
    // A failed write is reported as a problem, and the audit still runs.
    if (!image.save(name)) problems.push_back("could not write " + name.toStdString());
    const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height()) + ": ";
    for (const std::string& p : auditLayout(window)) problems.push_back(at + p);
    // Dialogs are audited apart, since the walk through the window skips child windows.
    for (QDialog* d : dialogsOf(window)) {
      for (const std::string& p : auditLayout(d)) problems.push_back(at + "dialog: " + p);
    }
  }
  return problems;
}

}  // namespace uitest
