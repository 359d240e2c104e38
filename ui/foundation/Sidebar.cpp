/*
 * Builds a fixed-width glass column: header, section list, disk gauge, access badge, journal row
 * and lifetime total, from top to bottom. The constructor assembles all of it, and afterwards two
 * paths drive it. The store's total signal sends the formatted byte count to a figure that
 * cross-fades, and setLive and showEvent together request a single performance sample once the
 * sidebar is both live and visible. The store comes by reference and has to outlive the sidebar.
 */
#include "ui/foundation/Sidebar.hpp"

#include "engine/Files.hpp"
#include "state/Store.hpp"
#include "ui/foundation/Blur.hpp"
#include "ui/foundation/DiskAccessBadge.hpp"
#include "ui/foundation/DiskGauge.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/SectionList.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/foundation/ZelvanIcon.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace ui {

namespace {

constexpr int kWidth = 236;
constexpr int kIconFrame = 32;
constexpr int kIconDrawn = 64;
constexpr double kIconGlowRadius = 10;
// Room around the icon for the blur to run out in: the blur is given 10 / 2 = 5, and 16 is a
// little over three times that, so the glow is not cut off with a hard edge.
constexpr int kIconGlowMargin = 16;

// The header: the drawn product icon in a 32 px frame with a teal glow, and
// the product's name.
class SidebarHeader : public QWidget {
 public:
  explicit SidebarHeader(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 26, 10, 12);
    row->setSpacing(10);
    // Keeps free the place where paintEvent draws the icon, which is not a child widget.
    row->addSpacing(kIconFrame);
    auto* name = new ElidedLabel(QStringLiteral("Zelvan Clean"), Qt::ElideRight, this);
    name->setFont(theme::font(17, QFont::Bold));
    setTextColor(name, Qt::white);
    name->setMinimumHeight(kIconFrame);
    row->addWidget(name, 1, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const qreal dpr = devicePixelRatioF();
    // Scaling and blurring are too costly for each paint, so both images are kept and made again
    // only when the pixel ratio changes.
    if (icon_.isNull() || icon_.devicePixelRatio() != dpr) draw(dpr);
    QPainter p(this);
    // Centres the icon between the top margin of 26 and the bottom one of 12. The name's minimum
    // height makes the header at least 26 + 32 + 12 = 70 high, where y is 26; at 80 it would be
    // 31.
    const QPointF at(10, 26 + (height() - 26 - 12 - kIconFrame) / 2.0);
    p.drawImage(at - QPointF(kIconGlowMargin, kIconGlowMargin), glow_);
    p.drawImage(at, icon_);
  }

 private:
  // The icon drawn at 64 and scaled to fit the frame; its glow is its own
  // shape in teal at 0.6, blurred.
  void draw(qreal dpr) {
    const int side = qRound(kIconFrame * dpr);
    icon_ = ZelvanIcon::image(kIconDrawn, AppIcon::accent())
                .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    icon_.setDevicePixelRatio(dpr);
    const int margin = qRound(kIconGlowMargin * dpr);
    QImage glow(side + 2 * margin, side + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    QPainter g(&glow);
    g.drawImage(margin, margin, icon_.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // SourceIn keeps the alpha already drawn and takes only the colour from the fill, so the teal
    // stays inside the icon's shape instead of filling the square.
    g.setCompositionMode(QPainter::CompositionMode_SourceIn);
    g.fillRect(glow.rect(), theme::faded(theme::named(Named::teal), 0.6));
    g.end();
    glow_ = gaussianBlur(glow, kIconGlowRadius / 2 * dpr);
    glow_.setDevicePixelRatio(dpr);
  }

  QImage icon_;
  QImage glow_;
};

}  // namespace

// The lifetime total: a change cross-fades the old text into the new one.
class TotalFigure : public QWidget {
 public:
  explicit TotalFigure(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    fade_.setTimed(0.35);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      progress_ = v.toDouble();
      update();
    });
    connect(&fade_, &QVariantAnimation::finished, this, [this] {
      progress_ = 1.0;
      update();
    });
  }

  // An unchanged text returns early, so a repeated signal does not restart the fade. The first
  // text appears at once, as there is nothing to fade from. A change during a fade takes the text
  // that was coming in as the old one and drops the one before it.
  void setText(const QString& text) {
    if (text == text_) return;
    old_ = text_;
    text_ = text;
    updateGeometry();
    // Set before the animation starts, so that a value it reports straight away is not
    // overwritten.
    progress_ = old_.isEmpty() ? 1.0 : 0.0;
    if (!old_.isEmpty()) fade_.animate(0.0, 1.0);
    update();
  }
  QString text() const { return text_; }

  QSize sizeHint() const override {
    const QFont f = font();
    // Rounds up and adds a spare pixel: a width of 40.2 gives 42.
    return {int(std::ceil(figureWidth(f, text_))) + 1, QFontMetrics(f).height()};
  }
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::white);
    // The two opacities add up to 1: at progress 0.25 the old text is drawn at 0.75 and the new
    // one at 0.25.
    if (progress_ < 1 && !old_.isEmpty()) {
      p.setOpacity(1 - progress_);
      drawFigures(p, QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, font(), old_);
    }
    p.setOpacity(progress_);
    drawFigures(p, QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, font(), text_);
  }

 private:
  QString text_;
  QString old_;
  double progress_ = 1.0;
  motion::Animation fade_;
};

Sidebar::Sidebar(Store& store, QWidget* parent)
    : GlassSurface(new QWidget, ZGlass::regular(), GlassShape::rounded(28), parent), store_(store) {
  setFixedWidth(kWidth);
  QWidget* body = content();
  body->setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(body);
  // The list spans the whole width so its highlight's glow has room; the
  // other parts keep the sidebar's margin of 10.
  column->setContentsMargins(0, 10, 0, 10);
  column->setSpacing(6);
  // Wraps a widget in a layout of its own to give it the side margins the column lacks; `bottom`
  // comes on top of the column's spacing, so the badge has 8 + 6 = 14 beneath it.
  auto padded = [column](QWidget* w, int bottom = 0) {
    auto* row = new QVBoxLayout;
    row->setContentsMargins(10, 0, 10, bottom);
    row->addWidget(w);
    column->addLayout(row);
  };

  padded(new SidebarHeader(body));
  list_ = new SectionList(store_, body);
  // As tall as its rows when there is room; it scrolls when there is not,
  // and the parts below stay in place.
  column->addWidget(list_);
  column->addStretch(1);

  gauge_ = new DiskGauge(store_, body);
  padded(gauge_);
  badge_ = new DiskAccessBadge(store_, body);
  padded(badge_, 8);

  auto* journalRow = new QHBoxLayout;
  journalRow->setContentsMargins(20, 0, 20, 0);
  journalRow->setSpacing(6);
  journal_ = new QPushButton(QStringLiteral("Journal"), body);
  journal_->setFlat(true);
  journal_->setFont(theme::font(theme::TextStyle::caption));
  journal_->setIcon(QIcon(symbols::pixmap(QStringLiteral("list.bullet.rectangle"), 12, theme::white(theme::kSecondary),
                                          devicePixelRatioF())));
  journal_->setIconSize(QSize(12, 12));
  journal_->setCursor(Qt::PointingHandCursor);
  journal_->setToolTip(QStringLiteral("Tout ce que fait Zelvan Clean est noté ici, sur ton Mac uniquement."));
  const QColor quiet = theme::legible(theme::white(theme::kSecondary));
  // Only the alpha of `quiet` goes into the sheet, as a whole number from 0 to 255; the colour
  // itself is fixed as white.
  journal_->setStyleSheet(
      QStringLiteral("QPushButton { color: rgba(255, 255, 255, %1); background: transparent; border: none; padding: 0; }"
                     "QPushButton:hover { color: white; }")
          .arg(quiet.alpha()));
  connect(journal_, &QPushButton::clicked, this, [] {
    // The table is looked up at each click, so a replacement put in use later is honoured; an
    // empty entry makes the click do nothing.
    if (services().revealJournal) services().revealJournal();
  });
  auto* author = new QLabel(QStringLiteral("· par Tovarek"), body);
  author->setTextFormat(Qt::PlainText);
  author->setFont(theme::font(theme::TextStyle::caption2));
  setTextColor(author, theme::white(theme::kTertiary));
  journalRow->addWidget(journal_);
  journalRow->addWidget(author);
  journalRow->addStretch(1);
  column->addLayout(journalRow);

  auto* totalBox = new QVBoxLayout;
  totalBox->setContentsMargins(20, 10, 20, 10);
  totalBox->setSpacing(2);
  auto* caption = new ElidedLabel(QStringLiteral("Nettoyé au total"), Qt::ElideRight, body);
  caption->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(caption, theme::white(theme::kSecondary));
  total_ = new TotalFigure(body);
  total_->setFont(theme::font(15, QFont::Bold));
  totalBox->addWidget(caption);
  totalBox->addWidget(total_);
  column->addLayout(totalBox);

  // The signal reports only later changes, so the constructor also calls this once by hand. That
  // first call finds an empty figure and therefore shows the total without a fade.
  auto showTotal = [this] { total_->setText(qs(Files::byteFormatter(store_.totalFreed()))); };
  connect(&store_, &Store::totalFreedChanged, this, showTotal);
  showTotal();
}

QString Sidebar::totalText() const { return total_->text(); }

// Going live while hidden only records the flag, and showEvent then asks for the sample; going
// live while visible asks here. Either order works, and turning live off does not undo a sample
// already requested.
void Sidebar::setLive(bool live) {
  live_ = live;
  if (live_ && isVisible()) sampleOnce();
}

void Sidebar::showEvent(QShowEvent* event) {
  GlassSurface::showEvent(event);
  if (live_) sampleOnce();
}

void Sidebar::sampleOnce() {
  // One sample for the sidebar's lifetime; the state object itself never
  // runs two at once.
  if (sampled_) return;
  // Set before the call, so that anything the refresh sets off cannot come back here and ask a
  // second time.
  sampled_ = true;
  store_.refreshPerformance();
}

}  // namespace ui
