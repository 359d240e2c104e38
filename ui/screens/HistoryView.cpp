#include "ui/screens/HistoryView.hpp"

#include "state/Store.hpp"
#include "ui/foundation/Confirmation.hpp"
#include "ui/foundation/EmptyHint.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/foundation/ScrollAreas.hpp"
#include "ui/foundation/Services.hpp"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

HistoryView::HistoryView(Store& store, QWidget* parent)
    : Screen(parent), store_(store), trashShown_(store.trashSize()) {
  actions_.fold = [this](const std::string& id) { fold(id); };
  actions_.restore = [this](const std::string& sessionId, std::vector<CleanedItem> items) {
    restore(sessionId, std::move(items));
  };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  column->addWidget(new Header(Section::history,
                               QStringLiteral("Tout ce que Zelvan Clean a retiré. Ce qui est encore dans la Corbeille "
                                              "peut être remis en place."),
                               this));
  trash_ = new HistoryTrashCard([this] { askEmptyTrash(); });
  RemovalBusy::attach(store_, trash_->emptyButton());
  trashRow_ = alignedWithList(trash_, this);
  column->addWidget(trashRow_);
  hint_ = new EmptyHint(QStringLiteral("Aucun nettoyage pour l'instant."), this);
  column->addWidget(hint_, 1);
  list_ = cardList(this, cardsLayout_);
  // The cards' buttons take the glass style from their list (one style
  // sheet for all of them).
  list_->widget()->setStyleSheet(zGlassButton());
  column->addWidget(list_, 1);

  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &HistoryView::maybeMakeMore);
  connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &HistoryView::maybeMakeMore);
  connect(&store_, &Store::sessionsChanged, this, [this] {
    rebuildCards();
    syncBody();
  });
  connect(&store_, &Store::trashSizeChanged, this, [this] { showTrash(store_.trashSize()); });
  connect(&store_, &Store::removingChanged, this, &HistoryView::syncRemoval);

  showTrash(trashShown_);
  rebuildCards();
  syncBody();
}

HistoryView::~HistoryView() = default;

void HistoryView::appeared() {
  store_.loadHistory();
  auto measure = services().measureTrash;
  work::then<std::int64_t>(
      work::shared(), work::Priority::plain, this, [measure] { return measure ? measure() : std::int64_t{0}; },
      [this](std::int64_t bytes) { store_.setTrashSize(bytes); });
}

void HistoryView::showTrash(std::int64_t bytes) {
  trashShown_ = bytes;
  trash_->setSize(bytes);
  trashRow_->setVisible(bytes > 0);
}

void HistoryView::fold(const std::string& sessionId) {
  const bool open = open_.count(sessionId) == 0;
  if (open) {
    open_.insert(sessionId);
  } else {
    open_.erase(sessionId);
  }
  for (SessionCard* card : cards_) {
    if (card->session().id == sessionId) card->setOpen(open);
  }
}

void HistoryView::restore(const std::string& sessionId, std::vector<CleanedItem> items) {
  if (store_.removing()) return;
  restoring_ = sessionId;
  store_.restore(std::move(items));
  syncRemoval();
}

void HistoryView::syncRemoval() {
  const bool busy = store_.removing();
  if (!busy) restoring_.clear();
  for (SessionCard* card : cards_) {
    card->setRemovalBusy(busy);
    if (QPushButton* all = card->restoreAllButton()) {
      RemovalBusy::of(all)->setShowsProgress(!restoring_.empty() && card->session().id == restoring_);
    }
  }
}

void HistoryView::askEmptyTrash() {
  Store* store = &store_;
  askFirst(this, QStringLiteral("Vider la Corbeille ?"),
                   QStringLiteral("Plus rien ne pourra être remis en place après."),
                   QStringLiteral("Vider définitivement"), [store] {
                     // The state object reads the history again once the
                     // Trash is empty, even when the screen is gone by then.
                     store->emptyTrash();
                   },
                   QStringLiteral("exclamationmark.triangle.fill"));
}

void HistoryView::rebuildCards() {
  // A new history may be published while a card handles one of its own
  // clicks (a putting back that ends at once): the old cards leave the list
  // now and are deleted once back in the event loop.
  for (SessionCard* card : cards_) {
    cardsLayout_->removeWidget(card);
    card->hide();
    card->deleteLater();
  }
  cards_.clear();
  makeMoreCards();
}

void HistoryView::makeMoreCards() {
  const SessionList& sessions = store_.sessions();
  const std::size_t end = std::min(sessions.size(), cards_.size() + kBatch);
  for (std::size_t i = cards_.size(); i < end; ++i) {
    auto* card = new SessionCard(sessions[i], open_.count(sessions[i].id) != 0, &actions_);
    card->setRemovalBusy(store_.removing());
    if (QPushButton* all = card->restoreAllButton()) {
      RemovalBusy::attach(store_, all, !restoring_.empty() && sessions[i].id == restoring_);
    }
    cardsLayout_->insertWidget(static_cast<int>(i), card);
    cards_.push_back(card);
  }
}

void HistoryView::maybeMakeMore() {
  if (cards_.size() >= store_.sessions().size()) return;
  const QScrollBar* bar = list_->verticalScrollBar();
  // Less than one screen of cards left below what is shown.
  if (bar->maximum() - bar->value() < list_->viewport()->height()) makeMoreCards();
}

void HistoryView::syncBody() {
  const bool empty = store_.sessions().empty();
  hint_->setVisible(empty);
  list_->setVisible(!empty);
}

}  // namespace ui
