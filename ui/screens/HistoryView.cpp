/*
 * Lays out the history screen and joins it to the store. Signals from the store flow down into the
 * Trash card, the list and the empty hint; clicks in the list come back through the callbacks in
 * actions_, which lead to fold() and restore(). The view itself keeps the set of unfolded session
 * ids and the id of the session being put back, and hands both to the list whenever they change.
 */
#include "ui/screens/HistoryView.hpp"

#include "state/Store.hpp"
#include "ui/foundation/Confirmation.hpp"
#include "ui/foundation/EmptyHint.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/foundation/ScrollAreas.hpp"
#include "ui/foundation/Services.hpp"

#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

HistoryView::HistoryView(Store& store, QWidget* parent)
    : Screen(parent), store_(store), trashShown_(store.trashSize()) {
  // Filled before the list is made, because the list is given the address of actions_ and calls
  // back through it.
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
  list_ = new HistoryList(store_, &actions_, this);
  column->addWidget(list_, 1);

  connect(&store_, &Store::sessionsChanged, this, [this] {
    // A new reading of the journal gives new ids: every card is folded.
    list_->setSessions(store_.sessions());
    list_->setOpen(open_);
    syncBody();
  });
  connect(&store_, &Store::trashSizeChanged, this, [this] { showTrash(store_.trashSize()); });
  connect(&store_, &Store::removingChanged, this, &HistoryView::syncRemoval);

  // The signals report later changes, so the state the store already holds is shown once by hand
  // here.
  showTrash(trashShown_);
  list_->setSessions(store_.sessions());
  list_->setOpen(open_);
  syncBody();
}

HistoryView::~HistoryView() = default;

void HistoryView::appeared() {
  store_.loadHistory();
  // The function is copied into the job, which therefore does not reach back into the view for it.
  // Without such a service the size becomes 0, and showTrash() hides the card.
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
  list_->setOpen(open_);
}

// Does nothing while a removal runs. The id is set before the store starts, so that a
// removingChanged sent during the call already finds it; the syncRemoval() afterwards shows it, or
// clears it if no removal is under way by then.
void HistoryView::restore(const std::string& sessionId, std::vector<CleanedItem> items) {
  if (store_.removing()) return;
  restoring_ = sessionId;
  store_.restore(std::move(items));
  syncRemoval();
}

void HistoryView::syncRemoval() {
  if (!store_.removing()) restoring_.clear();
  list_->setRestoring(restoring_);
}

void HistoryView::askEmptyTrash() {
  // The confirmed action holds the store and not the view, since it may run after the view is
  // destroyed.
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

void HistoryView::syncBody() {
  const bool empty = store_.sessions().empty();
  hint_->setVisible(empty);
  list_->setVisible(!empty);
}

}  // namespace ui
