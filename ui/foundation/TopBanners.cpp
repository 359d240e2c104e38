/*
 * Shows the update offer as a banner that follows the updater's state. The constructor reads the
 * current state and subscribes; later states are posted to apply(), which drops those that change
 * nothing visible and otherwise has rebuild() replace the whole banner or hide the strip. The
 * install and close buttons only call the Store: the banner itself changes when a new state
 * reaches apply().
 */
#include "ui/foundation/TopBanners.hpp"

#include "ui/foundation/Glass.hpp"
#include "state/Store.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace ui {
namespace {

// Whether the banner's texts or buttons would change.
bool sameBanner(const Updater::State& a, const Updater::State& b) {
  // Each state field that rebuild() reads must be compared here; with one left out, a change in it
  // alone would leave the old banner on show.
  return a.available == b.available && a.dismissed == b.dismissed && a.error == b.error &&
         a.installing == b.installing;
}

bool shows(const Updater::State& s) { return s.available.has_value() && !s.dismissed; }

}  // namespace

TopBanners::TopBanners(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->setAlignment(Qt::AlignTop);
  // Every button of the strip without a style of its own is a glass button.
  setStyleSheet(zGlassButton());
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

  Services& s = services();
  // Each service may be unset, so it is tested before it is called.
  if (s.updateState) state_ = s.updateState();
  if (s.observeUpdates) {
    const QPointer<QObject> self(this);
    token_ = s.observeUpdates([self](const Updater::State& state) {
      // The updater's thread: only the copy crosses over.
      work::post(self, [self, state] { static_cast<TopBanners*>(self.data())->apply(state); });
    });
    // Recorded apart from token_, whose initial 0 would not tell the destructor whether there is a
    // subscription to end.
    subscribed_ = true;
  }
  rebuild();
}

TopBanners::~TopBanners() {
  if (subscribed_ && services().unobserveUpdates) services().unobserveUpdates(token_);
}

bool TopBanners::openReleasePage(const std::string& page) {
  // The manifest's page is outside text: only a web page over https opens,
  // never a local file or another program's address scheme.
  if (!Updater::Release{.page = page}.pageURL()) return false;
  const QUrl url(QString::fromStdString(page), QUrl::StrictMode);
  // Strict parsing rejects a malformed address instead of repairing it. A file or http address
  // fails on the scheme, and an https one without a host on the last test. QUrl lowercases the
  // scheme, so capitals in it still match.
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return false;
  if (!services().openURL) return false;
  services().openURL(url.toString(QUrl::FullyEncoded).toStdString());
  return true;
}

void TopBanners::apply(const Updater::State& state) {
  // Skipping equal states also keeps the present buttons alive, with their hover and focus.
  if (sameBanner(state, state_)) return;
  state_ = state;
  rebuild();
}

void TopBanners::rebuild() {
  if (update_) {
    update_->hide();
    // Deleted only back in the event loop, so a button of the old banner can finish emitting its
    // signal; hide() already takes it out of view and out of the layout's space.
    update_->deleteLater();
    update_ = nullptr;
  }
  if (!shows(state_)) {
    hide();
    return;
  }
  // Valid only because shows() has just found a value in available; keep this below that test.
  const Updater::Release& release = *state_.available;
  const QString title = QStringLiteral("Zelvan Clean ") + qs(release.version) + QStringLiteral(" est disponible");
  QString detail;
  // An error takes the place of the first release note. With neither, detail stays empty and
  // banner() hides its line.
  if (state_.error) {
    detail = qs(*state_.error);
  } else if (!release.notes.empty()) {
    detail = qs(release.notes.front());
  }

  auto* news = new QPushButton(QStringLiteral("Nouveautés"));
  news->setObjectName(QStringLiteral("news"));
  news->setCursor(Qt::PointingHandCursor);
  // Copied because release refers into state_, which the next apply() overwrites while the button
  // may still exist.
  const std::string page = release.page;
  connect(news, &QPushButton::clicked, this, [page] { openReleasePage(page); });

  auto* install = new QPushButton(state_.installing ? QStringLiteral("Installation…") : QStringLiteral("Mettre à jour"));
  install->setObjectName(QStringLiteral("install"));
  install->setCursor(Qt::PointingHandCursor);
  setButtonTint(install, theme::named(Named::teal));
  // Disabled during an installation, so a second click cannot ask for another.
  install->setEnabled(!state_.installing);
  // The installation goes on by itself on a worker (it ends in a relaunch or
  // in the updater's error): nothing waits for it here.
  connect(install, &QPushButton::clicked, this, [this] { store_.installUpdate(); });

  // Hides nothing itself: the banner goes once a state with dismissed set reaches apply().
  auto close = [this] { store_.setUpdateDismissed(true); };
  update_ = banner(QStringLiteral("arrow.down.circle.fill"), theme::named(Named::teal), title, detail, close,
                   {news, install});
  update_->setObjectName(QStringLiteral("updateBanner"));
  layout()->addWidget(update_);
  show();
}

QWidget* TopBanners::banner(const QString& icon, const QColor& tint, const QString& title, const QString& detail,
                            std::function<void()> close, const QList<QWidget*>& actions) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(14, 14, 14, 14);
  row->setSpacing(12);

  auto* symbol = new QLabel(content);
  symbol->setPixmap(symbols::pixmap(icon, 20, tint, devicePixelRatioF()));
  symbol->setFixedSize(20, 20);
  row->addWidget(symbol, 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* heading = new ElidedLabel(title, Qt::ElideRight, content);
  heading->setObjectName(QStringLiteral("title"));
  heading->setFont(theme::font(13, QFont::DemiBold));
  setTextColor(heading, Qt::white);
  texts->addWidget(heading);
  auto* line = new ElidedLabel(detail, Qt::ElideRight, content);
  line->setObjectName(QStringLiteral("detail"));
  line->setFont(theme::font(12));
  setTextColor(line, theme::white(0.65));
  line->setVisible(!detail.isEmpty());  // no empty line under the title
  texts->addWidget(line);
  // The texts alone stretch, which pushes the buttons and the cross to the right edge.
  row->addLayout(texts, 1);

  for (QWidget* action : actions) {
    // The caller makes the buttons without a parent; from here content owns them and they are
    // deleted with it.
    action->setParent(content);
    row->addWidget(action, 0, Qt::AlignVCenter);
  }

  auto* cross = new QToolButton(content);
  cross->setObjectName(QStringLiteral("close"));
  // Plain: no glass of the strip.
  cross->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 2px; }"));
  cross->setIcon(QIcon(symbols::pixmap(QStringLiteral("xmark"), 14, theme::white(theme::kSecondary),
                                       devicePixelRatioF())));
  cross->setIconSize(QSize(14, 14));
  cross->setCursor(Qt::PointingHandCursor);
  // The connection owns the callback, so it lasts as long as the cross does.
  connect(cross, &QToolButton::clicked, this, [close = std::move(close)] { close(); });
  row->addWidget(cross, 0, Qt::AlignVCenter);

  return zGlassEffect(content, ZGlass::regular(), GlassShape::rounded(18));
}

}  // namespace ui
