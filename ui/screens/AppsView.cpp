/*
 * Lets the user choose an installed application, look over the files linked to it and send it to
 * the Trash with the ticked ones. The store's list passes through the search into the model; a
 * selection copies the record into selected_ and starts a search for leftovers on a worker, whose
 * answer fills related_ and redraws the detail. keep_ holds the paths to leave alone, and both the
 * tick boxes and the final removal list follow it. While the code itself changes the list,
 * syncing_ mutes the selection signal.
 */
#include "ui/screens/AppsView.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "engine/Files.hpp"
#include "state/Store.hpp"
#include "state/Work.hpp"
#include "ui/foundation/AppIcons.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/EmptyLine.hpp"
#include "ui/foundation/MinuteTicker.hpp"
#include "ui/foundation/ConfirmModifier.hpp"
#include "ui/foundation/EmptyHint.hpp"
#include "ui/foundation/FocusRing.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/Layouts.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/foundation/ScrollAreas.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/SymbolWidgets.hpp"
#include "ui/foundation/Tag.hpp"
#include "ui/foundation/TextLines.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/foundation/WidgetReplacement.hpp"
#include "ui/screens/AppsList.hpp"

namespace ui {

namespace {

constexpr int kListWidth = 340;

}  // namespace

AppsView::AppsView(Store& store, QWidget* parent) : Screen(parent), store_(store) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  column->addWidget(new Header(Section::apps,
                               QStringLiteral("Désinstalle complètement une appli : l'appli et tous les fichiers "
                                              "qu'elle a laissés dans ta Bibliothèque."),
                               this));

  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  column->addLayout(row, 1);

  auto* listColumn = new QVBoxLayout;
  listColumn->setSpacing(8);
  searchField_ = new QLineEdit(this);
  searchField_->setPlaceholderText(QStringLiteral("Rechercher une appli"));
  searchField_->setClearButtonEnabled(true);
  searchField_->setStyleSheet(parts::textFieldStyle());
  searchField_->setFixedWidth(kListWidth);
  searchField_->setFixedHeight(theme::controlHeight(theme::ControlSize::large));
  connect(searchField_, &QLineEdit::textChanged, this, [this] { refreshList(); });
  listColumn->addWidget(searchField_);

  model_ = new AppsListModel(this);
  list_ = new QListView(this);
  list_->setModel(model_);
  list_->setItemDelegate(new AppsListDelegate(list_));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The delegate gives all rows the same height, which lets the view measure one item instead of
  // the whole list.
  list_->setUniformItemSizes(true);
  // Without tracking, the viewport would get mouse moves only while a button is down; the delegate
  // draws a background for the row under the pointer.
  list_->setMouseTracking(true);
  list_->setFixedWidth(kListWidth);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setStyleSheet(
      QStringLiteral("QListView { background: rgba(255,255,255,10); border-radius: 12px; "
                     "padding: 4px 0; outline: none; }"));
  list_->viewport()->setAutoFillBackground(false);
  glassScrollBar(list_->verticalScrollBar());
  focusring::setShape(list_, GlassShape::rounded(12));
  // The selection model belongs to the model set above. Calling setModel() again would create
  // another one and leave this connection on the old.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionMoved(); });
  listColumn->addWidget(list_, 1);
  // "Ouverte il y a …" follows the clock while the list is shown.
  MinuteTicker::shared().follow(list_, [this] { list_->viewport()->update(); });
  noApp_ = emptyLine(QString(), this);
  noApp_->setFixedWidth(kListWidth);
  listColumn->addWidget(noApp_);
  listColumn->addStretch(0);
  row->addLayout(listColumn);

  card_ = new Card(this);
  card_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  cardLayout_ = card_->bodyLayout();
  row->addWidget(card_, 1);

  confirm_ = new ConfirmModifier(this, [this] { uninstallConfirmed(); });

  connect(&store_, &Store::appsChanged, this, [this] { refreshList(); });
  // The loading flag changes both the line for an empty list and the hint in the card. With an
  // application selected the detail does not depend on it, so it is left alone.
  connect(&store_, &Store::loadingAppsChanged, this, [this] {
    refreshList();
    if (!selected_) rebuildDetail();
  });
  refreshList();
  rebuildDetail();
}

// Coming back to the screen does not load again once the store has applications. An empty list is
// asked for at each appearance.
void AppsView::appeared() {
  if (store_.apps().empty()) store_.loadApps();
}

QString AppsView::search() const { return searchField_->text(); }

void AppsView::setSearch(const QString& text) { searchField_->setText(text); }

// An empty search returns the whole list; otherwise the name has to contain the text, without
// regard to case, so "saf" finds "Safari". The search text is used as typed, spaces included.
std::vector<InstalledApp> AppsView::filtered() const {
  const QString needle = searchField_->text();
  if (needle.isEmpty()) return store_.apps();
  std::vector<InstalledApp> out;
  for (const InstalledApp& app : store_.apps()) {
    if (qs(app.name).contains(needle, Qt::CaseInsensitive)) out.push_back(app);
  }
  return out;
}

void AppsView::refreshList() {
  // The list is rebuilt; the selection follows the selected record when it
  // is still shown, and the rebuild itself selects nothing.
  syncing_ = true;
  // The flag is already up at this point, because the model reset clears the selection and
  // selectionMoved() must not take that for the user's choice.
  const std::vector<InstalledApp> shown = filtered();
  model_->setApps(shown);
  // An empty list says why in one line: no match, or nothing installed.
  const bool none = shown.empty() && (!searchField_->text().isEmpty() || !store_.loadingApps());
  noApp_->setText(searchField_->text().isEmpty() ? QStringLiteral("Aucune appli trouvée.")
                                                 : QStringLiteral("Aucune appli ne correspond à ta recherche."));
  // While applications are loading and nothing is typed, the line stays hidden, so "not found" is
  // not announced too early. With a search text it appears as soon as nothing matches.
  noApp_->setVisible(none);
  // Focus moves before the list is hidden; hiding a focused widget makes Qt pass the focus on by
  // its own rules.
  if (none) keepFocusInScreen(list_);
  list_->setVisible(!none);
  if (selected_) {
    // When the search hides the selected application the row is -1: nothing is highlighted, but
    // selected_ and its detail stay, and the highlight returns once the row does.
    const int rowIndex = model_->rowOf(selected_->id);
    if (rowIndex >= 0) list_->selectionModel()->select(model_->index(rowIndex), QItemSelectionModel::ClearAndSelect);
  }
  syncing_ = false;
}

void AppsView::selectionMoved() {
  if (syncing_) return;
  const QModelIndexList rows = list_->selectionModel()->selectedIndexes();
  std::optional<platform::UuidBytes> id;
  if (!rows.isEmpty()) {
    if (const InstalledApp* app = model_->app(rows.front().row())) id = app->id;
  }
  // The record comes from the store's list, not from the filtered one.
  std::optional<InstalledApp> found;
  if (id) {
    for (const InstalledApp& app : store_.apps()) {
      if (app.id == *id) {
        found = app;
        break;
      }
    }
  }
  select(std::move(found));
}

// The row is looked up in the shown list, so an application hidden by the search counts as not
// found and ends with no selection.
void AppsView::setSelection(std::optional<platform::UuidBytes> id) {
  const int rowIndex = id ? model_->rowOf(*id) : -1;
  if (rowIndex < 0) {
    list_->selectionModel()->clearSelection();
    if (id) select(std::nullopt);  // an identifier found nowhere
    return;
  }
  // Does not call select() directly: the change of selection reaches it through selectionMoved(),
  // as a click does.
  list_->selectionModel()->select(model_->index(rowIndex), QItemSelectionModel::ClearAndSelect);
}

// Drops what belonged to the former application, then redraws at once, so files of the old one
// never appear under the new name. With no application it ends there; otherwise the search for
// leftovers starts and redraws the detail when it answers.
void AppsView::select(std::optional<InstalledApp> app) {
  selected_ = std::move(app);
  keep_.clear();
  toCheck_.clear();
  related_.clear();
  rebuildDetail();
  if (!selected_) return;

  // The Library walks run on a worker; the answer counts only while the
  // same application is still the selected one.
  const Services& s = services();
  // The functions and strings are copied here, so the work done on the worker reads neither the
  // services nor this view.
  auto user = s.userLeftovers;
  auto system = s.systemLeftovers;
  auto canRemove = s.canRemove;
  const std::string bundleID = selected_->bundleID;
  const std::string name = selected_->name;
  const platform::UuidBytes id = selected_->id;
  // The other installed applications may claim what is found by name.
  std::vector<Leftovers::OtherApp> others;
  for (const InstalledApp& other : store_.apps()) {
    // Compared by identifier and by location, so another record of the same application does not
    // lay claim to its own files.
    if (other.id != id && other.url != selected_->url) others.push_back({other.name, other.bundleID});
  }
  work::then<std::vector<Leftovers::Match>>(
      work::shared(), work::Priority::user, this, [user, system, canRemove, bundleID, name, others] {
        std::vector<Leftovers::Match> found;
        if (user) {
          for (Leftovers::Match& match : user(bundleID, name, others)) {
            // A match from the user search is kept only if canRemove is set and accepts its path;
            // without that function they are all left out. The system matches below are not
            // filtered this way.
            if (canRemove && canRemove(match.path)) found.push_back(std::move(match));
          }
        }
        if (system) {
          for (Leftovers::Match& match : system(bundleID, name, others)) found.push_back(std::move(match));
        }
        return found;
      },
      [this, id](std::vector<Leftovers::Match> found) {
        // If A is chosen and then B, A's answer arrives with A's identifier while selected_ holds
        // B, and it is dropped.
        if (!selected_ || selected_->id != id) return;
        related_.clear();
        for (Leftovers::Match& match : found) {
          if (match.byNameOnly && match.claimed) {
            toCheck_.insert(match.path);
            keep_.insert(match.path);  // unchecked until the user ticks it
          }
          // The path is moved last, because the two sets above still need it.
          related_.push_back(std::move(match.path));
        }
        rebuildDetail();
      });
}

// Keeps keep_ and the tick box in step, whether the change starts from the box or from code. A
// kept path is an unticked box.
void AppsView::setKept(const std::string& path, bool kept) {
  if (kept) {
    keep_.insert(path);
  } else {
    keep_.erase(path);
  }
  // The checkbox of the row shows the same state.
  if (detail_ != nullptr) {
    for (auto* box : detail_->findChildren<QCheckBox*>()) {
      // The disabled box of the application itself is passed over: it stays ticked.
      if (box->property("path").toString().toStdString() == path && box->isEnabled()) {
        // Without the blocker, setChecked() would emit toggled and call this method again.
        QSignalBlocker block(box);
        box->setChecked(!kept);
      }
    }
  }
}

void AppsView::askUninstall() {
  const QString name = selected_ ? qs(selected_->name) : QString();
  confirm_->present(QStringLiteral("« ") + name +
                    QStringLiteral(" » et les fichiers cochés partent à la Corbeille. L'appli sera quittée si elle "
                                   "est ouverte."));
}

// Collects the paths that are not kept: with a, b and c found and b in keep_, the store receives a
// and c. The application itself is passed separately and is not part of that list.
void AppsView::uninstallConfirmed() {
  if (!selected_) return;
  std::vector<std::string> extras;
  for (const std::string& path : related_) {
    if (!keep_.contains(path)) extras.push_back(path);
  }
  // Copied before the reset, since the store needs the record after the screen has let go of it.
  InstalledApp app = *selected_;
  selected_.reset();
  // Muted so that clearing the highlight does not run select(); selected_ is already empty and the
  // detail is redrawn just below.
  syncing_ = true;
  list_->selectionModel()->clearSelection();
  syncing_ = false;
  rebuildDetail();
  // Comes last: if the store announces a new list during this call, refreshList() finds no
  // selected application to highlight again.
  store_.uninstall(std::move(app), std::move(extras));
}

void AppsView::keepFocusInScreen(const QWidget* leaving) {
  // The window's focus, also while the confirmation is open (it returns
  // there when the confirmation closes).
  const QWidget* focused = window()->focusWidget();
  // Does nothing unless the focus is on the leaving widget or inside it, so typing in the search
  // field is not interrupted when the detail is redrawn.
  if (focused == nullptr || (focused != leaving && !leaving->isAncestorOf(focused))) return;
  // The keyboard stays in this screen, on the list of applications (on the
  // search field when there is no list), never sent back to the sidebar.
  focusring::giveFocus(list_->isHidden() || leaving == list_ ? static_cast<QWidget*>(searchField_) : list_);
}

// Replaces the whole content of the card with the hint or the detail of selected_. The focus is
// moved first, while the old widgets still exist and can be compared with it.
void AppsView::rebuildDetail() {
  // The detail that goes may hold the focus ("Désinstaller" after an
  // uninstall, a file's tick box).
  if (detail_ != nullptr) keepFocusInScreen(detail_);
  QWidget* fresh = nullptr;
  if (!selected_) {
    auto* hint = new EmptyHint(store_.loadingApps() ? QStringLiteral("Chargement des applis…")
                                                    : QStringLiteral("Choisis une appli à gauche."));
    hint->setMinimumHeight(300);
    fresh = hint;
  } else {
    fresh = makeDetail();
  }
  detail_ = parts::replaceWidget(cardLayout_, detail_, fresh);
}

// Needs a selected application: it dereferences selected_ without a test, and rebuildDetail()
// calls it only when there is one.
QWidget* AppsView::makeDetail() {
  const InstalledApp& app = *selected_;
  auto* detail = new QWidget;
  auto* column = parts::column(detail, 12);

  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  head->addWidget(parts::appIcon(app.url, 56, detail));
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  auto* name = new ElidedLabel(qs(app.name), Qt::ElideRight, detail);
  name->setFont(parts::font(theme::TextStyle::title2, QFont::Bold));
  setTextColor(name, Qt::white);
  auto* bundleID = new ElidedLabel(qs(app.bundleID), Qt::ElideMiddle, detail);
  bundleID->setFont(parts::monoFont(10));
  setTextColor(bundleID, theme::white(theme::kSecondary));
  bundleID->setMinimumHeight(QFontMetrics(bundleID->font()).height());
  names->addWidget(name);
  names->addWidget(bundleID);
  head->addLayout(names, 1);
  column->addLayout(head);

  auto* title = new ElidedLabel(QStringLiteral("Fichiers associés"), Qt::ElideRight, detail);
  title->setFont(theme::font(theme::TextStyle::headline));
  setTextColor(title, Qt::white);
  column->addWidget(title);

  auto* rows = new QWidget;
  auto* rowsColumn = parts::column(rows, 6);
  // The application comes first, locked and with its size. The associated files have no size at
  // hand, so their rows leave it out.
  rowsColumn->addWidget(fileRow(app.url, app.size, true));
  for (const std::string& path : related_) rowsColumn->addWidget(fileRow(path, std::nullopt, false));
  if (related_.empty()) {
    auto* none = new ElidedLabel(QStringLiteral("Aucun autre fichier trouvé."), Qt::ElideRight, rows);
    none->setFont(theme::font(theme::TextStyle::caption));
    setTextColor(none, theme::white(theme::kSecondary));
    rowsColumn->addWidget(none);
  }
  rowsColumn->addStretch(1);
  // The stretch goes to the scroll area, so a long list of files scrolls and the button below
  // stays in view.
  column->addWidget(transparentScrollArea(rows, detail), 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  auto* uninstall = new BigButton(QStringLiteral("Désinstaller"), theme::named(Named::blue), false, true,
                                  [this] { askUninstall(); }, detail);
  uninstall->setObjectName(QStringLiteral("uninstall"));
  RemovalBusy::attach(store_, uninstall, true);
  bottom->addWidget(uninstall);
  column->addLayout(bottom);
  return detail;
}

// Builds one line of the detail. A locked row is the application itself: its box is ticked and
// disabled, whatever keep_ holds, and it carries neither the lock nor the tag.
QWidget* AppsView::fileRow(const std::string& path, std::optional<std::int64_t> size, bool locked) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);

  auto* check = new QCheckBox(row);
  // setKept() finds the box again through this property, so the name and the full path must match
  // what it looks for. The visible text is shortened and would not do.
  check->setProperty("path", qs(path));
  check->setChecked(locked || !keep_.contains(path));
  check->setEnabled(!locked);
  // Connected after the first setChecked(), so building the row does not call setKept(). The value
  // is reversed because a ticked file is one to remove.
  connect(check, &QCheckBox::toggled, this, [this, path](bool on) { setKept(path, !on); });
  line->addWidget(check);

  // Marks files outside the home folder, as the tooltip says that these will ask for a password.
  if (!locked && !parts::underHome(path)) {
    auto* lock = parts::symbolLabel(QStringLiteral("lock.fill"), 11, theme::named(Named::orange), row);
    lock->setObjectName(QStringLiteral("systemLock"));
    lock->setToolTip(QStringLiteral("Élément système : ton mot de passe sera demandé"));
    line->addWidget(lock);
  }

  auto* shown = new ElidedLabel(qs(Files::tilde(path)), Qt::ElideMiddle, row);
  shown->setFont(parts::monoFont(10));
  setTextColor(shown, Qt::white);
  line->addWidget(shown, 1);

  // The tag depends on toCheck_, which ticking the box does not change, so the warning stays
  // visible after the user has decided to remove the file.
  if (!locked && toCheck_.contains(path)) {
    const QColor color = theme::named(Named::yellow);
    auto* tag = new QLabel(QStringLiteral("à vérifier"), row);
    tag->setTextFormat(Qt::PlainText);
    tag->setObjectName(QStringLiteral("toCheckTag"));
    tag->setFont(parts::font(theme::TextStyle::caption2, QFont::Bold));
    tag->setStyleSheet(tagStyle(color, 7, 6, 2));
    tag->setToolTip(QStringLiteral("Une autre appli installée porte ce nom : vérifie avant de cocher."));
    line->addWidget(tag);
  }

  // Tests for the presence of a size and not its value, so 0 bytes is still shown.
  if (size) {
    auto* bytes = new QLabel(qs(Files::byteFormatter(*size)), row);
    bytes->setTextFormat(Qt::PlainText);
    bytes->setFont(theme::font(theme::TextStyle::caption));
    setTextColor(bytes, theme::white(theme::kSecondary));
    line->addWidget(bytes);
  }
  line->addWidget(parts::revealButton(path, QString(), row));
  return row;
}

}  // namespace ui
