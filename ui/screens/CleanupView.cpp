/*
 * Presents the junk categories as cards, with the Trash, the deletion mode and the scan and clean
 * buttons around them. The Store holds the list: a card's callback goes through edit, which
 * changes a copy and hands it back with setJunk, and junkChanged then has syncJunk update the
 * cards. A category is addressed by its index, which must agree between cards_, the Store's list
 * and the card itself, so ids are compared to notice a mismatch. Cleaning and emptying the Trash
 * both ask for confirmation before calling the Store.
 */
#include "ui/screens/CleanupView.hpp"

#include "engine/Files.hpp"
#include "platform/Defaults.hpp"
#include "state/Store.hpp"
#include "ui/foundation/AutomationCard.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/ConfirmModifier.hpp"
#include "ui/foundation/Confirmation.hpp"
#include "ui/foundation/Counted.hpp"
#include "ui/foundation/EmptyHint.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/Opacity.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/foundation/ScrollAreas.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/Switch.hpp"
#include "ui/foundation/TextLines.hpp"
#include "ui/foundation/Theme.hpp"

#include <nlohmann/json.hpp>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

// The largest size_t value, which no list index reaches: no edit is under way.
constexpr std::size_t kNoEdit = static_cast<std::size_t>(-1);
constexpr int kShownErrors = 20;

// Compares position by position, so a new order counts as a difference: cards a, b against a list
// b, a give false. Cards carry their index, so matching ids in other places would not do.
bool sameIds(const std::vector<JunkCategoryCard*>& cards, const JunkList& junk) {
  if (cards.size() != junk.size()) return false;
  for (std::size_t i = 0; i < junk.size(); ++i) {
    if (cards[i]->category().id != junk[i].id) return false;
  }
  return true;
}

}  // namespace

CleanupView::CleanupView(Store& store, QWidget* parent) : Screen(parent), store_(store) {
  // Filled before the first rebuildCards, which gives each card a pointer to this one set of
  // callbacks.
  actions_.clickCategory = [this](std::size_t index) { clickCategory(index); };
  actions_.fold = [this](const std::string& id) { fold(id); };
  actions_.setChecked = [this](std::size_t index, const platform::UuidBytes& item, bool checked) {
    setItemChecked(index, item, checked);
  };
  actions_.reveal = [this](const CleanItem& item) { reveal(item); };
  actions_.exclude = [this](std::size_t index, const CleanItem& item) { exclude(index, item); };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  column->addWidget(new Header(
      Section::cleanup,
      QStringLiteral("Caches, journaux, fichiers de développement, installeurs oubliés et restes d'applis supprimées."),
      this));
  column->addWidget(alignedWithList(new AutomationCard(store_, this), this));

  // The body: the hint, or the list of categories and the Trash.
  hint_ = new EmptyHint(QStringLiteral("Lance une analyse pour voir ce qui peut être retiré."), this);
  column->addWidget(hint_, 1);
  list_ = cardList(this, cardsLayout_);
  listContent_ = list_->widget();
  trash_ = new JunkTrashCard([this] { askEmptyTrash(); }, listContent_);
  // rebuildCards later inserts category i at position i, which pushes this card down: with three
  // categories they take 0 to 2 and the Trash is at 3.
  cardsLayout_->insertWidget(0, trash_);
  RemovalBusy::attach(store_, trash_->emptyButton());
  column->addWidget(list_, 1);

  // The footer.
  auto* footer = new QHBoxLayout;
  footer->setSpacing(12);
  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  auto* mode = new QHBoxLayout;
  mode->setSpacing(8);
  modeSwitch_ = new Switch(store_.permanentDelete(), this);
  modeSwitch_->setObjectName(QStringLiteral("permanentDelete"));
  modeLabel_ = new QLabel(this);
  modeLabel_->setTextFormat(Qt::PlainText);
  modeLabel_->setFont(theme::font(theme::TextStyle::callout));
  setTextColor(modeLabel_, Qt::white);
  mode->addWidget(modeSwitch_);
  mode->addWidget(modeLabel_);
  mode->addStretch(1);
  left->addLayout(mode);
  skipped_ = new ElidedLabel(QString(), Qt::ElideRight, this);
  skipped_->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(skipped_, theme::white(theme::kSecondary));
  left->addWidget(skipped_);
  footer->addLayout(left, 1);
  scan_ = new BigButton(QStringLiteral("Analyser"), theme::named(Named::gray), store_.scanningJunk(), false,
                        [this] { store_.scanJunk(); }, this);
  clean_ = new BigButton(QString(), theme::named(Named::green), false, true, [this] { askClean(); }, this);
  // One effect stays on the button for good; syncClean only changes its opacity.
  cleanFade_ = new QGraphicsOpacityEffect(clean_);
  clean_->setGraphicsEffect(cleanFade_);
  cleanBusy_ = RemovalBusy::attach(store_, clean_, true);
  footer->addWidget(scan_, 0, Qt::AlignVCenter);
  footer->addWidget(clean_, 0, Qt::AlignVCenter);
  column->addLayout(footer);

  // What is confirmed is fixed here; askClean supplies only the message.
  confirm_ = new ConfirmModifier(this, [this] { store_.cleanSelectedJunk(); });

  connect(modeSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
    // Passes on only a real change, so a switch that already agrees with the Store does not write
    // back to it.
    if (on != store_.permanentDelete()) store_.setPermanentDelete(on);
  });
  connect(&store_, &Store::junkChanged, this, &CleanupView::syncJunk);
  connect(&store_, &Store::scanningJunkChanged, this, [this] {
    scan_->setBusy(store_.scanningJunk());
    // The body depends on scanning too: when a first scan starts, the list replaces the hint even
    // though it has no category yet.
    syncBody();
  });
  connect(&store_, &Store::trashSizeChanged, this, &CleanupView::syncTrash);
  connect(&store_, &Store::permanentDeleteChanged, this, &CleanupView::syncMode);
  connect(&store_, &Store::lastErrorsChanged, this, &CleanupView::syncErrors);

  // The signals only report later changes, so the state already in the Store is read once here.
  rebuildCards();
  syncBody();
  syncTrash();
  syncMode();
  syncErrors();
  syncClean();
}

CleanupView::~CleanupView() = default;

// Goes by the list being empty, so a scan that found nothing is run again the next time the screen
// appears.
void CleanupView::appeared() {
  if (store_.junk().empty()) store_.scanJunk();
}

double CleanupView::cleanOpacity() const { return opacityOf(cleanFade_); }

QString CleanupView::cleanMessage() const {
  return sizeText(store_.junkSelected()) +
         QStringLiteral(" partent à la Corbeille. Tu peux les récupérer tant qu'elle n'est pas vidée.");
}

// ---- Edits of the list ----

void CleanupView::edit(std::size_t index, const std::function<void(JunkCategory&)>& change) {
  if (index >= cards_.size()) return;
  JunkList list = store_.junk();
  // The list may have changed since the card was built. An index that now points to another
  // category, or past the end, drops the edit instead of changing the wrong one.
  if (index >= list.size() || list[index].id != cards_[index]->category().id) return;
  change(list[index]);
  // Set only while setJunk runs, so that a junkChanged emitted inside that call makes syncJunk
  // update this one card. It must be reset afterwards, or later changes from elsewhere would
  // refresh only that card.
  editing_ = index;
  store_.setJunk(std::move(list));
  editing_ = kNoEdit;
}

void CleanupView::clickCategory(std::size_t index) { edit(index, junk::applyCategoryClick); }

// Looks the item up by id, not by row. An unknown id changes no check mark.
void CleanupView::setItemChecked(std::size_t index, const platform::UuidBytes& item, bool checked) {
  edit(index, [&](JunkCategory& category) {
    for (CleanItem& i : category.items) {
      if (i.id == item) i.checked = checked;
    }
  });
}

// The open ids are kept in the view and not only in the cards, so rebuildCards can restore them:
// an id absent from open_ is added and its card opened, a present one is removed and its card
// closed.
void CleanupView::fold(const std::string& id) {
  const bool open = open_.count(id) == 0;
  if (open) {
    open_.insert(id);
  } else {
    open_.erase(id);
  }
  for (JunkCategoryCard* card : cards_) {
    if (card->category().id == id) card->setOpen(open);
  }
}

void CleanupView::reveal(const CleanItem& item) {
  if (!JunkItemList::hasFile(item)) return;
  if (services().revealFiles) services().revealFiles({item.url});
}

void CleanupView::exclude(std::size_t index, const CleanItem& item) {
  // A tool action has no file: there is nothing to leave out of later scans.
  if (!JunkItemList::hasFile(item)) return;
  const std::vector<std::string> stored = platform::defaults::getStringList("excludedPaths").value_or(
      std::vector<std::string>{});
  // The set drops duplicates and sorts: adding "/a" to a stored "/b" saves "/a", "/b", and adding
  // "/b" again changes nothing.
  std::set<std::string> paths(stored.begin(), stored.end());
  paths.insert(item.url);
  platform::defaults::set("excludedPaths", std::vector<std::string>(paths.begin(), paths.end()));
  if (services().log) services().log("exclude", {{"path", Files::tilde(item.url)}});
  const platform::UuidBytes id = item.id;
  // The exclusion is already saved at this point, so it holds for later even if edit drops a stale
  // index. Here the item just leaves the current list.
  edit(index, [&id](JunkCategory& category) {
    std::erase_if(category.items, [&id](const CleanItem& i) { return i.id == id; });
  });
}

void CleanupView::askClean() {
  // With nothing selected no question is asked; syncClean disallows the button on the same total.
  if (store_.junkSelected() == 0) return;
  confirm_->present(cleanMessage());
}

void CleanupView::askEmptyTrash() {
  askFirst(this, QStringLiteral("Vider la Corbeille ?"),
                   QStringLiteral("Ce qui est dans la Corbeille ne pourra plus être récupéré."),
                   QStringLiteral("Vider définitivement"), [this] { store_.emptyTrash(); },
           QStringLiteral("exclamationmark.triangle.fill"));
}

// ---- Following the state object ----

void CleanupView::syncJunk() {
  const JunkList& junk = store_.junk();
  // The ids are checked first because the branches below index cards_ and junk with the same
  // number, which needs equal sizes and the same order.
  if (!sameIds(cards_, junk)) {
    rebuildCards();
  } else if (editing_ != kNoEdit) {
    // This screen's own edit: only its card changes.
    cards_[editing_]->setCategory(junk[editing_]);
  } else {
    for (std::size_t i = 0; i < junk.size(); ++i) cards_[i]->setCategory(junk[i]);
  }
  syncBody();
  syncClean();
}

void CleanupView::rebuildCards() {
  // Deletes at once, so this must not run from inside a card's own handler. Edits that keep the
  // category ids avoid it, since syncJunk then updates the cards in place.
  for (JunkCategoryCard* card : cards_) delete card;
  cards_.clear();
  const JunkList& junk = store_.junk();
  cards_.reserve(junk.size());
  for (std::size_t i = 0; i < junk.size(); ++i) {
    // The index given to the card must equal its place in cards_ and in the Store's list, as edit
    // uses it for both.
    auto* card = new JunkCategoryCard(i, junk[i], open_.count(junk[i].id) != 0, &actions_, listContent_);
    cardsLayout_->insertWidget(static_cast<int>(i), card);
    cards_.push_back(card);
  }
}

void CleanupView::syncBody() {
  // The hint needs both an empty list and no scan running; in the other cases the list is shown.
  const bool empty = store_.junk().empty() && !store_.scanningJunk();
  hint_->setVisible(empty);
  list_->setVisible(!empty);
}

void CleanupView::syncTrash() {
  trash_->setSize(store_.trashSize());
  // A size below 1 hides the card along with its empty button.
  trash_->setVisible(store_.trashSize() >= 1);
}

void CleanupView::syncMode() {
  const bool on = store_.permanentDelete();
  if (modeSwitch_->isChecked() != on) {
    // Without the blocker, following the Store would emit toggled as if the user had moved the
    // switch.
    const QSignalBlocker quiet(modeSwitch_);
    modeSwitch_->setChecked(on);
  }
  modeLabel_->setText(on ? QStringLiteral("Suppression définitive") : QStringLiteral("Passer par la Corbeille"));
  const QString tip = on ? QStringLiteral("Les fichiers sont effacés tout de suite, sans retour possible.")
                         : QStringLiteral(
                               "Les fichiers vont à la Corbeille et peuvent être remis en place depuis l'Historique.");
  modeSwitch_->setToolTip(tip);
  modeLabel_->setToolTip(tip);
}

void CleanupView::syncErrors() {
  const TextList& errors = store_.lastErrors();
  skipped_->setVisible(!errors.empty());
  skipped_->setText(counted(errors.size(), "élément ignoré (protégé ou utilisé).", "éléments ignorés (protégés ou utilisés)."));
  QStringList first;
  // The label counts all errors while the tooltip stops at the cap: 25 errors read as 25 in the
  // text but give 20 lines here.
  for (std::size_t i = 0; i < errors.size() && i < static_cast<std::size_t>(kShownErrors); ++i) {
    first << qs(errors[i]);
  }
  skipped_->setToolTip(plainToolTip(first.join(QLatin1Char('\n'))));
}

void CleanupView::syncClean() {
  const std::int64_t selected = store_.junkSelected();
  clean_->setTitle(QStringLiteral("Nettoyer ") + sizeText(selected));
  // A total of 0 disallows the button and fades it to half; anything else allows it at full
  // opacity. RemovalBusy holds the permission, so it is told here instead of the button being
  // enabled directly.
  cleanBusy_->setAllowed(selected != 0);
  ui::setOpacity(cleanFade_, selected == 0 ? 0.5 : 1.0);
}

}  // namespace ui
