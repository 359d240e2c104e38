#include "ui/foundation/RootView.hpp"

#include "platform/Defaults.hpp"
#include "state/Store.hpp"
#include "ui/foundation/AuroraBackground.hpp"
#include "ui/foundation/Blur.hpp"
#include "ui/foundation/ControlKeys.hpp"
#include "ui/foundation/FocusRing.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Layer.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/OnboardingView.hpp"
#include "ui/foundation/Opacity.hpp"
#include "ui/foundation/ReadingOrder.hpp"
#include "ui/foundation/SectionList.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Sidebar.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/foundation/ToastCapsule.hpp"
#include "ui/foundation/TopBanners.hpp"
#include "ui/foundation/WidgetReplacement.hpp"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <cmath>

namespace ui {

namespace {

// The aurora is blurred at an eighth of its size (it is drawn from one
// sample per 8 × 8 pixels, so nothing is lost), with a Gaussian of 24 pixels.
constexpr int kBackdropScale = 8;
constexpr double kBackdropSigma = 3;  // in those eighth pixels
constexpr int kBackdropPad = 9;       // three sigmas of edge pixels repeated around it

QColor tintOf(Section s) { return theme::tint(sections::tint(s)); }

bool onboarded() { return platform::defaults::getBool("onboarded").value_or(false); }

// The picture of the screen that leaves, fading out over the new one.
class CrossFade : public QWidget {
 public:
  CrossFade(const QPixmap& picture, QWidget* parent) : QWidget(parent), picture_(picture) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    markOverlay(this);
    fade_.setSpring({0.22, 1.0});
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      opacity_ = v.toDouble();
      update();
    });
    connect(&fade_, &QVariantAnimation::finished, this, &QObject::deleteLater);
  }
  void start() { fade_.animate(1.0, 0.0); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setOpacity(opacity_);
    p.drawPixmap(0, 0, picture_);
  }

 private:
  QPixmap picture_;
  double opacity_ = 1.0;
  motion::Animation fade_;
};

// Lies over the window's content while the first-run sheet is open: the
// content behind it takes no click and no key, and whatever reaches the veil
// brings the sheet back to the front. Escape closes the sheet from here too.
class SheetVeil : public QWidget {
 public:
  SheetVeil(std::function<void()> forward, std::function<void()> dismiss, QWidget* parent)
      : QWidget(parent), forward_(std::move(forward)), dismiss_(std::move(dismiss)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    markOverlay(this);
    focusring::setNoRing(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 90));
  }
  void mousePressEvent(QMouseEvent*) override { forward_(); }
  void mouseReleaseEvent(QMouseEvent*) override {}
  void mouseDoubleClickEvent(QMouseEvent*) override { forward_(); }
  void wheelEvent(QWheelEvent*) override {}
  // Every key, Tab included (the controls behind stay out of reach). The
  // shortcuts of the menus are not keys here: they still work.
  bool event(QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QWidget::event(event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      dismiss_();
    } else {
      forward_();
    }
    return true;
  }
  bool focusNextPrevChild(bool) override { return true; }

 private:
  std::function<void()> forward_;
  std::function<void()> dismiss_;
};

// What a section without a screen of its own shows: its header.
Screen* headerOnly(Section section) {
  auto* screen = new Screen;
  auto* column = new QVBoxLayout(screen);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new Header(section, QString(), screen));
  column->addStretch(1);
  return screen;
}

// The picture with its edge pixels repeated `pad` pixels outward.
QImage padded(const QImage& image, int pad) {
  const int w = image.width(), h = image.height();
  QImage out(w + 2 * pad, h + 2 * pad, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < out.height(); ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(std::clamp(y - pad, 0, h - 1)));
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) dst[x] = src[std::clamp(x - pad, 0, w - 1)];
  }
  return out;
}

// Whether a glass surface lies on another one (then it keeps its own,
// more opaque fill).
bool onOtherGlass(const QWidget* surface, const QWidget* root) {
  for (const QWidget* w = surface->parentWidget(); w != nullptr && w != root; w = w->parentWidget()) {
    if (qobject_cast<const GlassSurface*>(w) != nullptr) return true;
  }
  return false;
}

}  // namespace

RootView::RootView(Store& store, ScreenFactory factory, QWidget* parent)
    : QWidget(parent), store_(store), factory_(std::move(factory)), section_(store.section()) {
  aurora_ = new AuroraBackground(tintOf(section_), this);
  markOverlay(aurora_);
  // Not live: the root view paints first, so the glass gets its backdrop
  // before a picture is painted.
  aurora_->setAttribute(Qt::WA_OpaquePaintEvent, false);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* sideColumn = new QVBoxLayout;
  sideColumn->setContentsMargins(12, 12, 12, 12);
  sidebar_ = new Sidebar(store_, this);
  sideColumn->addWidget(sidebar_);
  row->addLayout(sideColumn);

  detail_ = new QWidget(this);
  auto* column = new QVBoxLayout(detail_);
  column->setContentsMargins(18, 30, 30, 30);
  column->setSpacing(12);
  banners_ = new TopBanners(store_, detail_);
  column->addWidget(banners_);
  row->addWidget(detail_, 1);
  aurora_->lower();

  toast_ = new ToastCapsule(this);
  auto showToast = [this] {
    const OptionalText& text = store_.toast();
    toast_->setMessage(text ? std::optional<QString>(qs(*text)) : std::nullopt);
  };
  connect(&store_, &Store::toastChanged, this, showToast);
  connect(&store_, &Store::sectionChanged, this, &RootView::showSection);
  showSection();
  showToast();
}

RootView::~RootView() {
  if (screen_ && screenOn_) screen_->disappeared();
}

OnboardingView* RootView::onboarding() const { return onboarding_.data(); }

void RootView::setLive(bool live) {
  if (live_ == live) return;
  live_ = live;
  aurora_->setAttribute(Qt::WA_OpaquePaintEvent, live);
  sidebar_->setLive(live);
  if (live_ && isVisible()) appeared();
  updatePresence(isVisible());
}

void RootView::showSection() {
  const Section next = store_.section();
  // The same section keeps its screen and the screen's state.
  if (screen_ && next == section_) return;
  section_ = next;
  keepKeyboard(next);
  const bool fade = screen_ && live_ && isVisible() && !motion::reduced();
  QPixmap picture;
  QRect where;
  if (screen_) {
    if (fade) {
      picture = screen_->grab();
      where = QRect(screen_->mapTo(this, QPoint(0, 0)), screen_->size());
    }
    if (screenOn_) {
      screenOn_ = false;
      screen_->disappeared();
    }
    // A screen may ask for another section from one of its own buttons:
    // it leaves now and is deleted once back in the event loop.
    discardLater(screen_.data());
  }
  aurora_->setTint(tintOf(next));
  Screen* made = factory_ ? factory_(next, store_) : nullptr;
  screen_ = made != nullptr ? made : headerOnly(next);
  static_cast<QVBoxLayout*>(detail_->layout())->addWidget(screen_, 1);
  if (fade) crossFade(picture, where);
  updatePresence(isVisible());
  arrangeLayersSoon();
}

void RootView::keepKeyboard(Section next) {
  if (!screen_ || !isVisible()) return;
  // The window's focus, also while one of its dialogs or another window of
  // the program is active.
  QWidget* focused = window()->focusWidget();
  // In the screen that leaves, or on no control at all (the window's
  // content itself): the keyboard goes to the open section's row, one
  // control with its ring, from which Tab goes on. (The list moves it there
  // itself when it was on another row.)
  const bool leaving = focused != nullptr && screen_->isAncestorOf(focused);
  const bool noControl = focused == nullptr || focused->focusPolicy() == Qt::NoFocus;
  if (leaving || noControl) focusring::giveFocus(sidebar_->list()->row(next));
}

void RootView::crossFade(const QPixmap& picture, const QRect& where) {
  auto* fade = new CrossFade(picture, this);
  fade->setGeometry(where);
  fade->show();
  fade->raise();
  toast_->raise();
  fade->start();
  if (veil_) veil_->raise();
}

void RootView::updatePresence(bool visible) {
  const bool want = live_ && visible && screen_;
  if (want == screenOn_) return;
  screenOn_ = want;
  if (want) {
    screen_->appeared();
  } else {
    screen_->disappeared();
  }
}

void RootView::appeared() {
  // A user who has already freed space has no need of the first-run sheet.
  if (store_.totalFreed() > 0) platform::defaults::set("onboarded", true);
  if (services().startUpdater) services().startUpdater();
  openOnboardingIfDue();
}

void RootView::openOnboardingIfDue() {
  if (onboarded()) {
    sheetDue_ = false;
    if (onboarding_) onboarding_->reject();
    return;
  }
  if (onboarding_) return;
  // The sheet is a window of its own: mapped before the main window, it
  // would lie under it (and, without a window manager, be covered by it).
  // So it opens once the main window is on screen, after its first frame.
  sheetDue_ = true;
  const QWindow* handle = window()->windowHandle();
  if (handle != nullptr && handle->isExposed()) {
    QMetaObject::invokeMethod(this, &RootView::presentOnboarding, Qt::QueuedConnection);
  }
}

void RootView::presentOnboarding() {
  if (!sheetDue_ || onboarding_ || !live_ || !isVisible()) return;
  sheetDue_ = false;
  if (onboarded()) return;
  auto* sheet = new OnboardingView(this);
  onboarding_ = sheet;
  focusring::watch(sheet);
  // Closing it by any means marks the first run as done.
  connect(sheet, &QDialog::finished, this, &RootView::onboardingClosed);

  auto* veil = new SheetVeil([this] { bringOnboardingForward(); },
                             [this] {
                               if (onboarding_) onboarding_->reject();
                             },
                             this);
  veil_ = veil;
  veil->setGeometry(rect());
  veil->show();
  veil->raise();
  veil->setFocus(Qt::OtherFocusReason);

  // Quitting closes every window, the sheet too; that is not the user
  // closing it, so the first run is not recorded as done then.
  quitting_ = false;
  qApp->installEventFilter(this);

  sheet->show();
  bringOnboardingForward();
}

void RootView::onboardingClosed() {
  qApp->removeEventFilter(this);
  if (!quitting_) platform::defaults::set("onboarded", true);
  if (onboarding_) onboarding_->deleteLater();
  onboarding_.clear();
  if (veil_) {
    // The keyboard goes back to the window itself, not to whichever
    // control follows the veil.
    if (veil_->hasFocus()) veil_->clearFocus();
    veil_->hide();
    veil_->deleteLater();
    veil_.clear();
  }
  // Without a window manager nobody else hands the keyboard back.
  if (isVisible()) window()->activateWindow();
}

void RootView::bringOnboardingForward() {
  if (!onboarding_ || !onboarding_->isVisible()) return;
  onboarding_->raise();
  onboarding_->activateWindow();
}

void RootView::watchWindow() {
  QWidget* w = window();
  if (w != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = w;
    w->installEventFilter(this);
    focusring::watch(w);
    controlkeys::install();
  }
  QWindow* handle = w->windowHandle();
  if (handle != watchedHandle_) {
    if (watchedHandle_) watchedHandle_->removeEventFilter(this);
    watchedHandle_ = handle;
    if (handle != nullptr) handle->installEventFilter(this);
  }
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
  // Before each frame is painted: the glass gets the aurora under it.
  if (watched == watchedWindow_ && event->type() == QEvent::UpdateRequest && live_) {
    arrangeLayers();
    refreshBackdrops();
  }
  // The window is on screen: a sheet that is due opens once this exposure
  // has been painted.
  if (watched == watchedHandle_ && event->type() == QEvent::Expose && sheetDue_ && watchedHandle_->isExposed()) {
    QMetaObject::invokeMethod(this, &RootView::presentOnboarding, Qt::QueuedConnection);
  }
  if (watched == qApp && event->type() == QEvent::Quit) quitting_ = true;
  // With no control focused the window itself gets the keys: Tab starts
  // at the first control.
  if (watched == watchedWindow_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
      return readingorder::step(this, key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier) == 0);
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool RootView::focusNextPrevChild(bool next) {
  return readingorder::step(this, next) || QWidget::focusNextPrevChild(next);
}

void RootView::paintEvent(QPaintEvent*) {
  if (!live_) refreshBackdrops();
}

std::vector<GlassSurface*> RootView::surfacesOnAurora() const {
  std::vector<GlassSurface*> out;
  for (GlassSurface* surface : findChildren<GlassSurface*>()) {
    if (surface->window() == window() && !onOtherGlass(surface, this)) out.push_back(surface);
  }
  return out;
}

void RootView::refreshBackdrops() {
  if (width() <= 0 || height() <= 0) return;
  const QSize small((width() + kBackdropScale - 1) / kBackdropScale, (height() + kBackdropScale - 1) / kBackdropScale);
  // Drawn straight at the small size: scaling the full field down would
  // cost more than drawing it. Each surface spreads its own part of the
  // blurred picture to its size (no whole-window picture is made).
  QImage picture = aurora_->shown(small);
  picture.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);  // opaque: the same pixels
  const double sx = double(width()) / small.width(), sy = double(height()) / small.height();
  if (backdrop_ == nullptr || picture != auroraSmall_ || backdrop_->scaleX != sx || backdrop_->scaleY != sy) {
    auroraSmall_ = picture;
    auto backdrop = std::make_shared<GlassBackdrop>();
    backdrop->picture = gaussianBlur(padded(picture, kBackdropPad), kBackdropSigma);
    backdrop->scaleX = sx;
    backdrop->scaleY = sy;
    backdrop->pad = kBackdropPad;
    backdrop->generation = ++generation_;
    backdrop_ = std::move(backdrop);
  }
  bool layered = false;
  for (GlassSurface* surface : surfacesOnAurora()) {
    if (!surface->isVisibleTo(this)) continue;
    const QRect rect(surface->mapTo(this, QPoint(0, 0)), surface->size());
    if (rect.isEmpty()) continue;
    surface->setBackdrop(backdrop_, rect.topLeft());
    for (const QWidget* w = surface->parentWidget(); w != nullptr && w != this && !layered; w = w->parentWidget()) {
      layered = layers::cached(w);
    }
  }
  // A surface has come to lie inside a cached layer: the layers are laid
  // out again (never while painting).
  if (layered) arrangeLayersSoon();
}

void RootView::arrangeLayers() {
  arrangeDue_ = false;
  if (!isVisible()) return;
  layers::arrange(this, surfacesOnAurora());
}

void RootView::arrangeLayersSoon() {
  if (arrangeDue_) return;
  arrangeDue_ = true;
  QMetaObject::invokeMethod(this, &RootView::arrangeLayers, Qt::QueuedConnection);
}

void RootView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  aurora_->setGeometry(rect());
  toast_->place();
  arrangeLayersSoon();
  if (veil_) veil_->setGeometry(rect());
}

void RootView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  watchWindow();
  if (live_) appeared();
  updatePresence(true);
  arrangeLayersSoon();
}

void RootView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  updatePresence(false);
}

}  // namespace ui
