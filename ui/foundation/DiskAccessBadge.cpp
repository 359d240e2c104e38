/*
 * Builds both faces of the badge once, in the constructor, and afterwards only swaps which of them
 * is visible. The store's disk access flag decides: its change signal runs follow(), which the
 * constructor also calls at its end so that the first display is right. The buttons keep no state
 * of their own; a click is handed to an optional callback in services(), looked up at that moment.
 */
#include "ui/foundation/DiskAccessBadge.hpp"

#include "state/Store.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kLineSymbol = 12;
constexpr int kButtonSymbol = 12;

QWidget* grantedLine(QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(5);
  const QColor green = theme::named(Named::green);
  auto* symbol = new QLabel(line);
  // Rendered for the screen's pixel ratio, so the 12-pixel symbol stays sharp on a dense display.
  symbol->setPixmap(symbols::pixmap(QStringLiteral("checkmark.shield.fill"), kLineSymbol, green, line->devicePixelRatioF()));
  symbol->setFixedSize(kLineSymbol, kLineSymbol);
  auto* text = new ElidedLabel(QStringLiteral("Accès complet au disque"), Qt::ElideRight, line);
  text->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(text, green);
  row->addWidget(symbol, 0, Qt::AlignVCenter);
  row->addWidget(text, 1, Qt::AlignVCenter);
  return line;
}

}  // namespace

// `store` is kept by reference and read again at each change, so it must outlive the badge.
DiskAccessBadge::DiskAccessBadge(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  line_ = grantedLine(this);
  stack->addWidget(line_);

  auto* body = new QWidget;
  body->setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  auto* title = new WrapLabel(QStringLiteral("Zelvan Clean ne voit pas tout ton Mac."), body);
  title->setFont(theme::font(10, QFont::Bold));
  setTextColor(title, Qt::white);
  column->addWidget(title);

  request_ = new QPushButton(QStringLiteral("Activer l'accès complet"), body);
  request_->setFont(theme::font(10, QFont::Bold));
  request_->setIcon(QIcon(symbols::pixmap(QStringLiteral("lock.open.fill"), kButtonSymbol, Qt::white, devicePixelRatioF())));
  request_->setIconSize(QSize(kButtonSymbol, kButtonSymbol));
  request_->setMinimumHeight(theme::controlHeight(theme::ControlSize::regular));
  request_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  request_->setCursor(Qt::PointingHandCursor);
  setButtonTint(request_, theme::named(Named::orange));
  // An unset callback makes the click do nothing; calling an empty std::function would throw.
  connect(request_, &QPushButton::clicked, this, [] {
    if (services().requestDiskAccess) services().requestDiskAccess();
  });
  column->addWidget(request_);

  auto* hint = new WrapLabel(QStringLiteral("Active l'interrupteur à côté de Zelvan Clean. Plus aucune autre demande ensuite."), body);
  hint->setFont(theme::font(theme::TextStyle::caption2));
  setTextColor(hint, theme::white(theme::kSecondary));
  column->addWidget(hint);

  reveal_ = new QPushButton(QStringLiteral("Zelvan Clean n'est pas dans la liste ?"), body);
  reveal_->setFont(theme::font(theme::TextStyle::caption2));
  reveal_->setFlat(true);
  reveal_->setCursor(Qt::PointingHandCursor);
  reveal_->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0; text-align: left; }"
                     "QPushButton:hover { text-decoration: underline; }")
          .arg(theme::link().name()));
  // Never wider than its text, so the empty room to its right is not clickable.
  reveal_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  connect(reveal_, &QPushButton::clicked, this, [] {
    if (services().revealApp) services().revealApp();
  });
  column->addWidget(reveal_, 0, Qt::AlignLeft);
  // The button, its hint and the program's place in the list all lead to the
  // system's access settings: none of them where that pane does not exist.
  const bool pane = services().canRequestDiskAccess && services().canRequestDiskAccess();
  // Asked once, here: the services must be filled in before the badge is made, and a later change
  // does not bring the buttons back. An unset callback counts as no pane. Hidden widgets take no
  // room in the column, so the card then shrinks to its title.
  request_->setVisible(pane);
  hint->setVisible(pane);
  reveal_->setVisible(pane);

  card_ = zGlassEffect(body, ZGlass::regular(theme::faded(theme::named(Named::orange), 0.18)), GlassShape::rounded(18));
  card_->setParent(this);
  stack->addWidget(card_);

  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(&store_, &Store::hasDiskAccessChanged, this, &DiskAccessBadge::follow);
  follow();
}

// Tests the card's own hidden flag, not isVisible(), which would also be false while the window
// itself is not shown. The answer therefore holds before the first display.
bool DiskAccessBadge::showsCard() const { return !card_->isHidden(); }

// Sets both faces from the same flag, so exactly one is left unhidden. The layout gives the hidden
// one no height, and the badge takes the height of the other.
void DiskAccessBadge::follow() {
  const bool granted = store_.hasDiskAccess();
  line_->setVisible(granted);
  card_->setVisible(!granted);
}

}  // namespace ui
