/*
 * Puts a storage card above a capped list of folder rows, both filled from the store. The view
 * keeps no measurements of its own: opening the screen or pressing the measure button asks the
 * store for work, and the store's change signals come back to refreshCard, refreshBody or
 * rebuildRows. Deleting a folder takes the same path: a row hands its entry to removal_, whose
 * callback tells the store to delete it and then to measure again.
 */
#include "ui/screens/StorageView.hpp"

#include "state/Store.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/EmptyHint.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/foundation/ScrollAreas.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/SymbolWidgets.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/FolderRows.hpp"
#include "ui/screens/StorageCard.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

StorageFolderRow::StorageFolderRow(const SpaceEntry& entry, std::function<void(const SpaceEntry&)> remove,
                                   QWidget* parent)
    : FolderRow(entry, parent) {
  // The level picks the symbol, the tag text and the colour the two share, so they cannot disagree
  // within a row.
  const SpaceRisk::Level level = entry.risk.level;
  const QColor colour = space::levelColor(level);
  QHBoxLayout* row = startRow(QMargins(12, 7, 12, 7), 8);
  QWidget* content = this->content();
  QLabel* symbol = parts::symbolLabel(space::levelIcon(level), 16, colour, content);
  // The row shows only the level; the reason behind it is reachable through this tooltip.
  symbol->setToolTip(qs(entry.risk.reason));
  row->addWidget(symbol);
  auto* path = new ElidedLabel(space::shownPath(entry.url), Qt::ElideMiddle, content);
  path->setFont(theme::font(theme::TextStyle::callout));
  setTextColor(path, Qt::white);
  // As wide as the path, cut in the middle when the row is short.
  path->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  row->addWidget(path);
  auto* tag = new QLabel(space::levelLabel(level), content);
  // QLabel guesses the format by default, so plain text keeps a string that looks like markup from
  // being rendered as such.
  tag->setTextFormat(Qt::PlainText);
  tag->setFont(theme::font(10, QFont::Bold));
  setTextColor(tag, colour);
  row->addWidget(tag);
  row->addStretch(1);
  auto* size = new FigureLabel(content);
  size->setFont(theme::font(theme::TextStyle::callout));
  size->setText(sizeText(entry.size));
  size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(size);
  // The callback is moved from here, so nothing after this line may use it.
  finishRow(row, std::move(remove), 12);
}

StorageView::StorageView(Store& store, QWidget* parent) : Screen(parent), store_(store) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  column->addWidget(
      new Header(Section::storage, QStringLiteral("Ce qui occupe ton disque, par type, et les plus gros dossiers."), this));

  // The card, the title row and the folders scroll together under the header.
  auto* content = new QWidget;
  auto* inner = new QVBoxLayout(content);
  inner->setContentsMargins(0, 0, 10, 0);
  inner->setSpacing(18);
  card_ = new StorageCard(content);
  inner->addWidget(card_);

  auto* titleRow = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Les plus gros dossiers"), content);
  title->setTextFormat(Qt::PlainText);
  title->setFont(theme::font(theme::TextStyle::headline));
  setTextColor(title, Qt::white);
  titleRow->addWidget(title);
  titleRow->addStretch(1);
  auto* toClutter = new QPushButton(QStringLiteral("Voir dans Encombrement"), content);
  toClutter->setStyleSheet(zGlassButton());
  toClutter->setCursor(Qt::PointingHandCursor);
  connect(toClutter, &QPushButton::clicked, this, [this] { store_.setSection(Section::clutter); });
  toClutter_ = toClutter;
  titleRow->addWidget(toClutter);
  inner->addLayout(titleRow);

  measuringHint_ = new EmptyHint(QStringLiteral("Mesure de ton disque…"), content);
  measuringHint_->setMinimumHeight(140);
  inner->addWidget(measuringHint_);
  list_ = new QWidget(content);
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(6);
  inner->addWidget(list_);
  inner->addStretch(1);
  // The stretch factor gives the spare height to the scroll area, which keeps the measure button
  // at the bottom.
  column->addWidget(transparentScrollArea(content, this), 1);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  measure_ = new BigButton(QStringLiteral("Mesurer à nouveau"), theme::named(Named::indigo), store_.loadingStorage(), true,
                           [this] { store_.loadStorage(); }, this);
  actions->addWidget(measure_);
  column->addLayout(actions);

  // The callback holds the store's address, not this, and the store is also the context of the
  // continuation. The second measure therefore depends on the store's lifetime alone.
  removal_ = new space::FolderRemoval(this, [store = &store_](const SpaceEntry& entry) {
    // Measures again once the folder is gone; the screen may be gone by then.
    store->deleteSpaceEntries({entry}).then(store, [store] { store->loadStorage(); });
  });

  // The body is refreshed along with the card because the choice between hint and list depends on
  // whether there are slices.
  connect(&store_, &Store::storageChanged, this, [this] { refreshCard(); refreshBody(); });
  connect(&store_, &Store::loadingStorageChanged, this, [this] {
    refreshCard();
    refreshBody();
    measure_->setBusy(store_.loadingStorage());
  });
  connect(&store_, &Store::storageDateChanged, this, &StorageView::refreshCard);
  connect(&store_, &Store::spaceMapChanged, this, &StorageView::rebuildRows);
  // The signals report later changes only, so the state already in the store is drawn by hand.
  // This comes last because the three calls use the card, the hint, the list and its layout.
  refreshCard();
  rebuildRows();
  refreshBody();
}

// The cache comes first: slices it restores keep refreshBody from replacing the list with the
// measuring hint while the new measure runs.
void StorageView::appeared() {
  store_.loadCachedResults();
  store_.loadStorage();
}

// Tests the widget's own hidden flag. isVisible() would also be false whenever a parent is not on
// screen.
bool StorageView::measuringHintShown() const { return !measuringHint_->isHidden(); }

void StorageView::refreshCard() {
  // A clock supplied by the services takes precedence, which lets the time given to the card be
  // fixed; otherwise the system clock is read.
  const auto now = services().now ? services().now() : std::chrono::system_clock::now();
  card_->display(store_.storage(), store_.loadingStorage(), store_.storageDate(), now);
}

// Exactly one of the hint and the list is shown. Loading with no slices shows the hint; loading
// with slices from an earlier measure keeps the list, and so does an idle store, even with nothing
// to list.
void StorageView::refreshBody() {
  // A first measure with nothing measured or cached yet.
  const bool first = store_.loadingStorage() && store_.storage().slices.empty();
  measuringHint_->setVisible(first);
  list_->setVisible(!first);
}

void StorageView::rebuildRows() {
  // Deleting a widget also removes it from its parent and its layout, so the new rows start from
  // an empty list. The pointers must be cleared too, since rows() hands them out.
  for (StorageFolderRow* row : rows_) delete row;
  rows_.clear();
  const SpaceList& map = store_.spaceMap();
  // Takes the head of the map in the store's order, without sorting: 40 entries give 15 rows, 4
  // entries give 4.
  const std::size_t shown = std::min(map.size(), kFoldersShown);
  for (std::size_t i = 0; i < shown; ++i) {
    auto* row = new StorageFolderRow(map[i], [this](const SpaceEntry& e) { removal_->ask(e); }, list_);
    // A row can come without a remove button, so there may be nothing to attach.
    if (row->removeButton() != nullptr) RemovalBusy::attach(store_, row->removeButton());
    listLayout_->addWidget(row);
    rows_.push_back(row);
  }
}

}  // namespace ui
