/*
 * Builds the clutter screen and keeps it in step with the store, which holds the lists and their
 * ticks. A tick in a list comes back through a callback, is written into a copy of the store's
 * list and handed to the store, whose change signal refreshes the lists, the tab counts, the page
 * and the remove button. One function picks the page to show from disk access, scan state and tab.
 * The current tab also decides which ticked files the remove button stands for, and their removal
 * starts once the confirmation is accepted.
 */
#include "ui/screens/ClutterView.hpp"

#include "state/Store.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/ConfirmModifier.hpp"
#include "ui/foundation/Counted.hpp"
#include "ui/foundation/EmptyHint.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Opacity.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/SymbolWidgets.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/ClutterLists.hpp"
#include "ui/screens/FolderRows.hpp"
#include "ui/screens/Segmented.hpp"
#include "ui/screens/SpaceMapView.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ui {
namespace {

// The panel shown in place of the body while the personal folders are out
// of reach.
QWidget* noAccessPanel(BigButton*& button) {
  // Created without a parent; the page stack takes ownership when the panel is added to it. The
  // button is handed back through the reference so that the screen can keep it.
  auto* panel = new QWidget;
  auto* column = new QVBoxLayout(panel);
  column->setSpacing(14);
  column->addStretch(1);
  column->addWidget(parts::symbolLabel(QStringLiteral("lock.shield"), 44, theme::named(Named::purple), panel), 0,
                    Qt::AlignHCenter);
  auto* title = new WrapLabel(QStringLiteral("Bureau, Documents et Téléchargements sont protégés par macOS."), panel);
  title->setFont(theme::font(theme::TextStyle::headline));
  title->setAlignment(Qt::AlignCenter);
  setTextColor(title, Qt::white);
  column->addWidget(title);
  auto* text = new WrapLabel(QStringLiteral("Active l'accès complet au disque une seule fois : Zelvan Clean pourra les "
                                            "analyser sans plus jamais te demander d'autorisation."),
                             panel);
  text->setAlignment(Qt::AlignCenter);
  text->setFont(theme::font(theme::TextStyle::body));
  text->setFixedWidth(460);
  // The height is measured for the fixed width, so the font has to be set before this line.
  text->setFixedHeight(text->heightForWidth(460));
  setTextColor(text, theme::white(0.7));
  column->addWidget(text, 0, Qt::AlignHCenter);
  button = new BigButton(QStringLiteral("Activer l'accès complet"), theme::named(Named::orange), false, true, [] {
    if (services().requestDiskAccess) services().requestDiskAccess();
  }, panel);
  column->addWidget(button, 0, Qt::AlignHCenter);
  // It opens the system's access settings, where they exist.
  button->setVisible(services().canRequestDiskAccess && services().canRequestDiskAccess());
  column->addStretch(1);
  return panel;
}

}  // namespace

ClutterView::ClutterView(Store& store, QWidget* parent) : Screen(parent), store_(store) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  column->addWidget(new Header(
      Section::clutter,
      QStringLiteral("Gros fichiers oubliés et doublons dans Bureau, Documents, Téléchargements, Images, Films et Musique."),
      this));

  picker_ = new Segmented(this);
  picker_->setFixedWidth(520);
  picker_->addSegment(kSpaceMap, QStringLiteral("Où est mon espace ?"));
  // The two list tabs get their text from refreshTabs, because it contains a count.
  picker_->addSegment(kBigFiles, QString());
  picker_->addSegment(kDuplicates, QString());
  picker_->setCurrent(kSpaceMap);
  // setTab reaches the pages and the remove button, which are created further down, so the picker
  // must not announce a choice before the constructor has built them.
  connect(picker_, &Segmented::chosen, this, &ClutterView::setTab);
  column->addWidget(picker_, 0, Qt::AlignLeft);

  pages_ = new QStackedWidget(this);
  noAccess_ = noAccessPanel(access_);
  pages_->addWidget(noAccess_);
  searching_ = new EmptyHint(QStringLiteral("Recherche en cours, ça peut prendre une minute…"));
  pages_->addWidget(searching_);
  removal_ = new space::FolderRemoval(this, [store = &store_](const SpaceEntry& entry) {
    store->deleteSpaceEntries({entry});
  });
  mapView_ = new SpaceMapView([this](const SpaceEntry& e) { removal_->ask(e); },
                              [this] { store_.setSection(Section::cleanup); });
  pages_->addWidget(mapView_);
  noBigFiles_ = new EmptyHint(QStringLiteral(
      "Aucun fichier personnel de plus de 100 Mo : bonne nouvelle. Les gros volumes sont dans « Où est mon espace ? »."));
  pages_->addWidget(noBigFiles_);
  bigList_ = new BigFilesView([this](const ClutterScanner::UUID& id, bool on) { tickBigFile(id, on); });
  pages_->addWidget(bigList_);
  noDuplicates_ = new EmptyHint(QStringLiteral("Aucun doublon trouvé."));
  pages_->addWidget(noDuplicates_);
  dupList_ = new DuplicatesView(
      [this](const ClutterScanner::UUID& g, const ClutterScanner::UUID& f, bool on) { tickCopy(g, f, on); });
  pages_->addWidget(dupList_);
  column->addWidget(pages_, 1);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  // Takes the scan state as it is now; scanningClutterChanged keeps it up to date afterwards.
  analyse_ = new BigButton(QStringLiteral("Analyser"), theme::named(Named::gray), store_.scanningClutter(), false,
                           [this] { store_.scanClutter(); }, this);
  actions->addWidget(analyse_);
  remove_ = new BigButton(QString(), theme::named(Named::purple), false, true, [this] { askRemoval(); }, this);
  // refreshRemove casts this effect and uses it without a null test, so it must be installed
  // before the first refresh and not be replaced by another kind of effect.
  remove_->setGraphicsEffect(new QGraphicsOpacityEffect(remove_));
  removeBusy_ = RemovalBusy::attach(store_, remove_, true);
  actions->addWidget(remove_);
  column->addLayout(actions);

  confirm_ = new ConfirmModifier(this, [this] {
    // What is ticked when the user confirms.
    store_.cleanClutter(selected());
  });

  // Keys of files no longer listed are dropped first. The remove button comes last, as its total
  // is worked out from the new list and fills in the keys still lacking.
  connect(&store_, &Store::bigFilesChanged, this, [this] {
    keepListedKeys();
    bigList_->setFiles(store_.bigFiles());
    refreshTabs();
    refreshBody();
    refreshRemove();
  });
  connect(&store_, &Store::duplicatesChanged, this, [this] {
    keepListedKeys();
    dupList_->setGroups(store_.duplicates());
    refreshTabs();
    refreshBody();
    refreshRemove();
  });
  connect(&store_, &Store::scanningClutterChanged, this, [this] {
    analyse_->setBusy(store_.scanningClutter());
    refreshBody();
  });
  // Gaining or losing access just changes the page; no scan starts from here.
  connect(&store_, &Store::hasDiskAccessChanged, this, &ClutterView::refreshBody);
  connect(&store_, &Store::spaceMapChanged, this, &ClutterView::showSpaceMap);

  // The signals report later changes only, so what the store already holds is shown by hand once.
  bigList_->setFiles(store_.bigFiles());
  dupList_->setGroups(store_.duplicates());
  showSpaceMap();
  refreshTabs();
  refreshBody();
  refreshRemove();
}

// Cached results are loaded before the test, so they can spare a scan. When a scan found nothing,
// both lists are still empty and the next appearance scans again.
void ClutterView::appeared() {
  store_.loadCachedResults();
  if (store_.hasDiskAccess() && store_.bigFiles().empty() && store_.duplicates().empty()) store_.scanClutter();
}

// Ticks made on another tab stay in the store but stop counting, so the remove button is worked
// out again along with the page.
void ClutterView::setTab(int tab) {
  tab_ = tab;
  picker_->setCurrent(tab);
  refreshBody();
  refreshRemove();
}

// Takes the ticks of the current tab alone, so nothing ticked on a tab out of sight is removed.
// With two big files and one copy ticked, the duplicates tab gives one item, and the space map tab
// gives none, which disables the remove button.
std::vector<Safety::Item> ClutterView::selected() const {
  std::vector<Safety::Item> out;
  if (tab_ == kBigFiles) {
    for (const ClutterScanner::BigFile& f : store_.bigFiles()) {
      if (f.checked) out.push_back({f.url, f.size});
    }
  } else if (tab_ == kDuplicates) {
    for (const ClutterScanner::DuplicateGroup& g : store_.duplicates()) {
      for (const ClutterScanner::BigFile& f : g.files) {
        if (f.checked) out.push_back({f.url, f.size});
      }
    }
  }
  return out;
}

std::int64_t ClutterView::selectedSize() const {
  // As the removal counts it: each path once, with each record's path read
  // on disk once for its scan.
  std::vector<Safety::Item> items;
  // Runs parallel to `items`: keys[i] belongs to items[i], so both must be filled together.
  std::vector<Safety::PathKey> keys;
  auto add = [&](const ClutterScanner::BigFile& f) {
    if (!f.checked) return;
    auto known = keys_.find(f.id);
    // The key is read again when the identifier is new or its record now has another path;
    // otherwise the kept one serves. This method runs after every tick, and the cache avoids a
    // disk read per ticked file each time.
    if (known == keys_.end() || known->second.path != f.url) {
      known = keys_.insert_or_assign(f.id, ReadPath{f.url, Safety::pathKey(f.url)}).first;
    }
    items.push_back({f.url, f.size});
    keys.push_back(known->second.key);
  };
  if (tab_ == kBigFiles) {
    for (const ClutterScanner::BigFile& f : store_.bigFiles()) add(f);
  } else if (tab_ == kDuplicates) {
    for (const ClutterScanner::DuplicateGroup& g : store_.duplicates()) {
      for (const ClutterScanner::BigFile& f : g.files) add(f);
    }
  }
  std::int64_t sum = 0;
  // Two ticked records of 100 MB that share a key add 100 MB, not 200.
  for (const Safety::Item& item : Safety::oncePerPath(items, keys)) sum += item.size;
  return sum;
}

// Builds a new map from the keys whose identifiers are still listed. Both lists are walked
// whichever one changed, or a new list of big files would throw away the keys of the duplicates.
// An identifier met twice keeps its first entry, since emplace does not overwrite.
void ClutterView::keepListedKeys() {
  std::unordered_map<ClutterScanner::UUID, ReadPath> kept;
  auto keep = [&](const ClutterScanner::BigFile& f) {
    if (auto known = keys_.find(f.id); known != keys_.end()) kept.emplace(f.id, std::move(known->second));
  };
  if (!keys_.empty()) {
    for (const ClutterScanner::BigFile& f : store_.bigFiles()) keep(f);
    for (const ClutterScanner::DuplicateGroup& g : store_.duplicates()) {
      for (const ClutterScanner::BigFile& f : g.files) keep(f);
    }
  }
  keys_ = std::move(kept);
}

// The order of the tests is the priority: missing access hides everything, and a running scan
// hides all three tabs, the space map included. The last line serves the duplicates tab and any
// other tab value.
ClutterView::Body ClutterView::body() const {
  if (!store_.hasDiskAccess()) return Body::noAccess;
  if (store_.scanningClutter()) return Body::searching;
  if (tab_ == kSpaceMap) return Body::spaceMap;
  if (tab_ == kBigFiles) return store_.bigFiles().empty() ? Body::noBigFiles : Body::bigFiles;
  return store_.duplicates().empty() ? Body::noDuplicates : Body::duplicates;
}

double ClutterView::removeOpacity() const {
  auto* effect = static_cast<QGraphicsOpacityEffect*>(remove_->graphicsEffect());
  // A disabled effect draws nothing faded, so it counts as full opacity whatever value it holds.
  return effect != nullptr && effect->isEnabled() ? effect->opacity() : 1.0;
}

void ClutterView::refreshBody() {
  // There is no default case: a new Body value without its own line would leave the previous page
  // on screen.
  switch (body()) {
    case Body::noAccess: pages_->setCurrentWidget(noAccess_); break;
    case Body::searching: pages_->setCurrentWidget(searching_); break;
    case Body::spaceMap: pages_->setCurrentWidget(mapView_); break;
    case Body::noBigFiles: pages_->setCurrentWidget(noBigFiles_); break;
    case Body::bigFiles: pages_->setCurrentWidget(bigList_); break;
    case Body::noDuplicates: pages_->setCurrentWidget(noDuplicates_); break;
    case Body::duplicates: pages_->setCurrentWidget(dupList_); break;
  }
}

// The second count is of groups, not of files: three groups of two copies show 3.
void ClutterView::refreshTabs() {
  picker_->setText(kBigFiles, QStringLiteral("Gros fichiers (") + integerText(store_.bigFiles().size()) + QLatin1Char(')'));
  picker_->setText(kDuplicates, QStringLiteral("Doublons (") + integerText(store_.duplicates().size()) + QLatin1Char(')'));
}

void ClutterView::refreshRemove() {
  // Decided by the number of ticked files and not by their size, so ticked files of zero bytes can
  // still be removed.
  const bool any = !selected().empty();
  remove_->setTitle(QStringLiteral("Retirer ") + sizeText(selectedSize()));
  removeBusy_->setAllowed(any);
  // Faded while nothing is ticked; the effect is off at full opacity.
  auto* effect = static_cast<QGraphicsOpacityEffect*>(remove_->graphicsEffect());
  effect->setOpacity(any ? 1.0 : 0.5);
  effect->setEnabled(!any);
}

void ClutterView::showSpaceMap() {
  mapView_->setEntries(store_.spaceMap());
  // The rows are fetched after setEntries, so that they are those of the new entries. Rows without
  // a remove button return null and are skipped.
  for (SpaceMapRow* row : mapView_->rows()) {
    if (row->removeButton() != nullptr) RemovalBusy::attach(store_, row->removeButton());
  }
}

void ClutterView::askRemoval() {
  // The paths read now, as the removal will read them.
  const std::vector<Safety::Item> items = Safety::oncePerPath(selected());
  // With nothing ticked, no confirmation appears.
  if (items.empty()) return;
  std::int64_t size = 0;
  for (const Safety::Item& item : items) size += item.size;
  // Both helpers choose the wording by the number of files: one gives "fichier" and "part", two
  // give "fichiers" and "partent". Nothing is removed here; the callback given to confirm_ gathers
  // the ticked files again.
  confirm_->present(counted(items.size(), "fichier (", "fichiers (") + sizeText(size) +
                    agreeing(items.size(), ") part à la Corbeille.", ") partent à la Corbeille."));
}

void ClutterView::tickBigFile(const ClutterScanner::UUID& id, bool checked) {
  ::BigFileList files = store_.bigFiles();
  // The change is made on a copy and handed back whole, so it passes through the store's setter.
  // An identifier that is no longer listed leaves the copy as it was.
  for (ClutterScanner::BigFile& f : files) {
    if (f.id == id) f.checked = checked;
  }
  store_.setBigFiles(std::move(files));
}

void ClutterView::tickCopy(const ClutterScanner::UUID& group, const ClutterScanner::UUID& file, bool checked) {
  ::DuplicateList groups = store_.duplicates();
  for (ClutterScanner::DuplicateGroup& g : groups) {
    // The file identifier is looked for just inside the matching group, so a record in another
    // group keeps its tick.
    if (!(g.id == group)) continue;
    for (ClutterScanner::BigFile& f : g.files) {
      if (f.id == file) f.checked = checked;
    }
  }
  store_.setDuplicates(std::move(groups));
}

}  // namespace ui
