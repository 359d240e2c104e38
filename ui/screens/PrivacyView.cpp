/*
 * Shows the privacy page and drives a cycle of scan, tick, confirm and erase. load() runs the scan
 * service in a worker and setItems() takes in the result, after which the cards, the body and the
 * footer are brought in line with items_. A tick changes the flag in items_ and the count on the
 * erase button, not the cards. Erasing goes from askErase() through the confirmation to erase(),
 * which hands the selection to the store and then scans again. selected() is the one filter behind
 * the count, the message and the erasure.
 */
#include "ui/screens/PrivacyView.hpp"

#include "state/Store.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/ConfirmModifier.hpp"
#include "ui/foundation/EmptyHint.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/Opacity.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/foundation/RowList.hpp"
#include "ui/foundation/ScrollAreas.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

PrivacyView::PrivacyView(Store& store, QWidget* parent) : Screen(parent), store_(store) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  column->addWidget(new Header(
      Section::privacy,
      QStringLiteral("Efface tes traces : historiques de navigation, fichiers récents, liste des téléchargements."),
      this));

  // What is never touched.
  auto* promise = new QWidget(this);
  auto* promiseRow = new QHBoxLayout(promise);
  promiseRow->setContentsMargins(0, 0, 0, 0);
  promiseRow->setSpacing(6);
  const QColor green = theme::named(Named::green);
  auto* shield = new QLabel(promise);
  shield->setPixmap(symbols::pixmap(QStringLiteral("lock.shield"), 13, green, devicePixelRatioF()));
  auto* promiseText = new WrapLabel(
      QStringLiteral("Jamais touchés : cookies, mots de passe, favoris. Tu restes connecté partout."), promise);
  promiseText->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(promiseText, green);
  promiseRow->addWidget(shield, 0, Qt::AlignVCenter);
  promiseRow->addWidget(promiseText, 1);
  column->addWidget(promise);

  // The body.
  loadingHint_ = new EmptyHint(QStringLiteral("Recherche des traces…"), this);
  hint_ = new EmptyHint(QStringLiteral("Aucune trace trouvée."), this);
  column->addWidget(loadingHint_, 1);
  column->addWidget(hint_, 1);
  // cardList() fills in cardsLayout_, where rebuildCards() later inserts the cards; before this
  // call the pointer is null.
  list_ = cardList(this, cardsLayout_);
  column->addWidget(list_, 1);

  // The footer.
  auto* footer = new QHBoxLayout;
  footer->setSpacing(12);
  footer->addStretch(1);
  refresh_ = new BigButton(QStringLiteral("Actualiser"), theme::named(Named::gray), false, false, [this] { load(); },
                           this);
  // The title stays empty here because syncErase(), at the end of the constructor, writes it with
  // the count.
  erase_ = new BigButton(QString(), theme::named(Named::red), false, true, [this] { askErase(); }, this);
  eraseFade_ = new QGraphicsOpacityEffect(erase_);
  erase_->setGraphicsEffect(eraseFade_);
  eraseBusy_ = RemovalBusy::attach(store_, erase_, true);
  footer->addWidget(refresh_);
  footer->addWidget(erase_);
  column->addLayout(footer);

  confirm_ = new ConfirmModifier(this, [this] { erase(); });

  // Both come last because they use widgets made above. With nothing scanned yet, the page starts
  // on the empty hint and "Effacer (0)".
  syncBody();
  syncErase();
}

PrivacyView::~PrivacyView() = default;

void PrivacyView::appeared() { load(); }

void PrivacyView::load() {
  loading_ = true;
  refresh_->setBusy(true);
  syncBody();
  // The function object is copied, so the worker calls its own copy and does not go back to
  // services(). With no scan function set the result is an empty list.
  auto scan = services().scanPrivacy;
  work::then<std::vector<PrivacyItem>>(
      work::shared(), work::Priority::user, this, [scan] { return scan ? scan() : std::vector<PrivacyItem>{}; },
      [this](std::vector<PrivacyItem> found) { setItems(std::move(found)); });
}

// items_ and loading_ are set first because the three calls at the end read them. The hold
// released here is the one erase() takes.
void PrivacyView::setItems(std::vector<PrivacyItem> items) {
  items_ = std::move(items);
  loading_ = false;
  eraseBusy_->setHeld(false);
  refresh_->setBusy(false);
  rebuildCards();
  syncBody();
  syncErase();
}

// The block test is asked again on each call: the service's test when one is set, else the item's
// own. A blocked trace keeps its tick and is only left out of the result, so three ticked with one
// blocked give two.
std::vector<PrivacyItem> PrivacyView::selected() const {
  const auto& blocked = services().privacyBlocked;
  std::vector<PrivacyItem> out;
  for (const PrivacyItem& item : items_) {
    if (item.checked && !(blocked ? blocked(item) : item.blocked())) out.push_back(item);
  }
  return out;
}

// Titles "A" and "B" give "A, B partent à la Corbeille." askErase() returns before asking for a
// message when nothing is selected.
QString PrivacyView::confirmMessage() const {
  QStringList titles;
  for (const PrivacyItem& item : selected()) titles << qs(item.title);
  return titles.join(QStringLiteral(", ")) + QStringLiteral(" partent à la Corbeille.");
}

// The index is the position in items_; one past the end is ignored. Only the item and the footer
// change, the box is not touched from here.
void PrivacyView::setChecked(std::size_t index, bool checked) {
  if (index >= items_.size()) return;
  items_[index].checked = checked;
  syncErase();
}

double PrivacyView::eraseOpacity() const { return opacityOf(eraseFade_); }

void PrivacyView::askErase() {
  if (selected().empty()) return;
  confirm_->present(confirmMessage());
}

void PrivacyView::erase() {
  // The state object erases and tells the outcome, even when the screen is
  // gone by then; the screen lists the traces again while it exists, and
  // offers no new erasure of the old list until the new one is in.
  if (store_.removing()) return;
  // Held before the store starts, and let go in setItems() once a scan has delivered its list.
  eraseBusy_->setHeld(true);
  store_.cleanPrivacy(selected()).then(this, [this](const Safety::Result&) { load(); });
}

QWidget* PrivacyView::makeCard(std::size_t index) {
  const PrivacyItem& item = items_[index];
  const auto& blockedTest = services().privacyBlocked;
  // Taken once, when the card is built: the disabled box and the warning line stay as they are
  // until the next rebuild, while selected() asks anew.
  const bool blocked = blockedTest ? blockedTest(item) : item.blocked();
  auto* card = new Card;
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* box = new CheckBox(card->body());
  box->setObjectName(QStringLiteral("traceCheck"));
  // Set before the connection below, so that filling in the box does not call setChecked().
  box->setChecked(item.checked);
  box->setEnabled(!blocked);
  // The captured index stays right because setItems() rebuilds the cards each time it replaces
  // items_.
  connect(box, &QAbstractButton::toggled, this, [this, index](bool on) { setChecked(index, on); });
  row->addWidget(box, 0, Qt::AlignVCenter);
  auto* icon = new QLabel(card->body());
  icon->setFixedWidth(28);
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(symbols::pixmap(qs(item.icon), 19, theme::named(Named::red), devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignVCenter);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  auto* title = new ElidedLabel(qs(item.title), Qt::ElideRight, card->body());
  title->setFont(theme::font(theme::TextStyle::headline));
  setTextColor(title, Qt::white);
  auto* detail = new WrapLabel(qs(item.detail), card->body());
  detail->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(detail, theme::white(theme::kSecondary));
  text->addWidget(title);
  text->addWidget(detail);
  if (blocked) {
    auto* warning = new WrapLabel(
        QStringLiteral("Ferme ") + qs(item.blockingApp.value_or("")) + QStringLiteral(" d'abord : elle utilise ce fichier."),
        card->body());
    warning->setObjectName(QStringLiteral("blockedLine"));
    warning->setFont(theme::font(10, QFont::Bold));
    setTextColor(warning, theme::named(Named::orange));
    text->addWidget(warning);
  }
  row->addLayout(text, 1);
  auto* size = new FigureLabel(card->body());
  size->setFont(theme::font(theme::TextStyle::body));
  size->setColor(theme::white(theme::kSecondary));
  size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  size->setText(sizeText(item.size));
  row->addSpacing(4);
  row->addWidget(size, 0, Qt::AlignVCenter);
  card->bodyLayout()->addLayout(row);
  return card;
}

// Deleting a widget also takes it out of its layout. Inserting at i rather than appending keeps
// the cards in the order of items_ and ahead of anything else the layout holds.
void PrivacyView::rebuildCards() {
  for (QWidget* card : cards_) delete card;
  cards_.clear();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    QWidget* card = makeCard(i);
    cardsLayout_->insertWidget(static_cast<int>(i), card);
    cards_.push_back(card);
  }
}

// Exactly one of the three widgets is visible: the search hint while loading with no items, the
// empty hint when not loading with no items, the list otherwise. A rescan therefore leaves the old
// list on screen until the new one arrives.
void PrivacyView::syncBody() {
  const bool searching = loading_ && items_.empty();
  loadingHint_->setVisible(searching);
  hint_->setVisible(!searching && items_.empty());
  list_->setVisible(!items_.empty());
}

// Two selected traces give "Effacer (2)" at full opacity; none gives "Effacer (0)" at half
// opacity, with erasing not allowed.
void PrivacyView::syncErase() {
  const std::size_t n = selected().size();
  erase_->setTitle(QStringLiteral("Effacer (") + QString::number(n) + QStringLiteral(")"));
  eraseBusy_->setAllowed(n != 0);
  ui::setOpacity(eraseFade_, n == 0 ? 0.5 : 1.0);
}

}  // namespace ui
