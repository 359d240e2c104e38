/*
 * Presents the available updates as cards and starts upgrades through the store. Each change of
 * state ends in rebuild(), which makes the whole content anew and swaps it in between the header
 * and the search button, which stay. busy_ carries the running upgrades across rebuilds: an action
 * adds its key, rebuilds, and removes the key when the store's work ends. The cards read that set
 * to label and disable their buttons, so it must change before the rebuild that is to show it.
 */
#include "ui/screens/UpdatesView.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "engine/ToolActions.hpp"
#include "platform/Paths.hpp"
#include "state/Store.hpp"
#include "state/Work.hpp"
#include "ui/foundation/AppIcons.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/Counted.hpp"
#include "ui/foundation/EmptyHint.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/Layouts.hpp"
#include "ui/foundation/ScrollAreas.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/SymbolWidgets.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/TextLines.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/foundation/WidgetReplacement.hpp"

namespace ui {

namespace {

// Key of the grouped upgrade in busy_. It shares the set with the item ids, so it must differ from
// each of them, or the end of one upgrade would release the other.
constexpr const char* kAll = "all";

QString withoutSpaces(QString text) {
  text.remove(QLatin1Char(' '));
  return text;
}

QPushButton* glassButton(const QString& title, bool small, QWidget* parent) {
  auto* button = new QPushButton(title, parent);
  button->setStyleSheet(zGlassButton());
  if (small) button->setFixedHeight(theme::controlHeight(theme::ControlSize::small) + 4);
  return button;
}

QPushButton* yellowButton(const QString& title, bool small, QWidget* parent) {
  auto* button = new QPushButton(title, parent);
  setButtonTint(button, theme::named(Named::yellow));
  if (small) button->setFixedHeight(theme::controlHeight(theme::ControlSize::small) + 4);
  return button;
}

}  // namespace

// Example: "visual-studio-code" becomes "visualstudiocode", and so does "Visual Studio Code.app"
// once its extension, spaces and capitals are gone. The comparison is for equality, not for a
// prefix, and the original entry is returned, not its reduced name. With no match the card falls
// back to a box symbol.
std::optional<std::string> caskApplication(const std::string& cask, const std::vector<std::string>& entries) {
  QString wanted = qs(cask);
  wanted.remove(QLatin1Char('-'));
  wanted = withoutSpaces(wanted.toLower());
  for (const std::string& entry : entries) {
    const std::string name = platform::lastComponent(entry);
    const QString reduced = withoutSpaces(qs(platform::deletingPathExtension(name)).toLower());
    if (reduced == wanted) return entry;
  }
  return std::nullopt;
}

UpdatesView::UpdatesView(Store& store, QWidget* parent) : Screen(parent), store_(store) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(18);
  column_->addWidget(new Header(
      Section::updates,
      QStringLiteral("Les applis et outils qui ont une nouvelle version, à mettre à jour en un clic."), this));
  // An empty placeholder that holds the place between the header and the bottom row until the
  // rebuild at the end of the constructor replaces it.
  content_ = new QWidget(this);
  column_->addWidget(content_, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  check_ = new BigButton(
      QStringLiteral("Rechercher"), theme::named(Named::yellow), store_.checkingUpdates(), true,
      [this] { store_.checkUpdates(); }, this);
  bottom->addWidget(check_);
  column_->addLayout(bottom);

  connect(&store_, &Store::updatesChanged, this, [this] { rebuild(); });
  // The search button lives outside the replaced content, so its busy state has to be set
  // separately. The rebuild is needed as well, because an empty list reads differently during a
  // search and after it.
  connect(&store_, &Store::checkingUpdatesChanged, this, [this] {
    check_->setBusy(store_.checkingUpdates());
    rebuild();
  });
  rebuild();
}

void UpdatesView::appeared() {
  if (store_.updates().empty()) store_.checkUpdates();
}

// The flag lives in the view, not in the card, so the tools stay unfolded when an update or a
// search rebuilds the content.
void UpdatesView::toggleTools() {
  showTools_ = !showTools_;
  rebuild();
}

void UpdatesView::upgrade(const UpdateItem& item) {
  // Marked before the rebuild, so the new cards already come with their upgrade buttons disabled.
  busy_.insert(item.id());
  rebuild();
  // The upgrade goes on when the screen is left: the state object runs it
  // and tells its end; the screen hears of it only while it exists.
  store_.upgrade(item).then(this, [this, id = item.id()](bool) {
    // The outcome is not looked at here: a failed upgrade releases its id just as a successful one
    // does. The lambda has its own copy of the id and needs nothing from the item.
    busy_.erase(id);
    rebuild();
  });
}

// Follows the same steps as upgrade(), with the shared key in place of an item id. While it runs,
// the buttons of the application cards are disabled too, since they test the whole set.
void UpdatesView::upgradeAllTools() {
  busy_.insert(kAll);
  rebuild();
  store_.upgradeAllTools().then(this, [this] {
    busy_.erase(kAll);
    rebuild();
  });
}

void UpdatesView::rebuild() {
  const UpdateList& updates = store_.updates();
  QWidget* fresh = nullptr;
  // Both conditions are needed. A search with updates already on hand leaves them listed, and an
  // empty list without a search gives the card saying that all is up to date.
  if (store_.checkingUpdates() && updates.empty()) {
    fresh = new EmptyHint(QStringLiteral("Recherche des nouvelles versions…"));
  } else {
    // Formulas are gathered for one common card; an item from any other source gets a card of its
    // own. Both groups keep the store's order.
    std::vector<UpdateItem> apps;
    std::vector<UpdateItem> tools;
    for (const UpdateItem& item : updates) {
      (item.source == UpdateItem::Source::formula ? tools : apps).push_back(item);
    }
    auto* list = new QWidget;
    auto* rows = parts::column(list, 10);
    if (apps.empty() && tools.empty()) {
      auto* card = new Card;
      auto* row = new QHBoxLayout;
      row->setSpacing(8);
      const QColor green = theme::named(Named::green);
      row->addWidget(parts::symbolLabel(QStringLiteral("checkmark.seal.fill"), 16, green, card));
      row->addWidget(parts::line(QStringLiteral("Tout est à jour."), theme::font(theme::TextStyle::body), green,
                                 Qt::ElideRight, card),
                     1);
      card->bodyLayout()->addLayout(row);
      rows->addWidget(card);
    }
    for (const UpdateItem& item : apps) rows->addWidget(appCard(item));
    if (!tools.empty()) rows->addWidget(toolsCard(tools));
    // Added whether or not there are updates, since the App Store's own are not in this list.
    rows->addWidget(appStoreCard());
    // Takes up the spare height, so a few cards stay at the top instead of spreading out.
    rows->addStretch(1);
    fresh = transparentScrollArea(list);
  }
  // The member must follow the swap, because the next rebuild passes it on as the widget to
  // replace.
  content_ = parts::swapContent(column_, content_, fresh);
}

QWidget* UpdatesView::appCard(const UpdateItem& item) {
  auto* card = new Card;
  auto* row = new QHBoxLayout;
  row->setSpacing(12);

  // A location that comes with the item wins. The search by name is only a fallback, and it is
  // skipped when the services provide no list of applications.
  std::optional<std::string> app = item.appURL;
  if (!app && services().applicationEntries) app = caskApplication(item.name, services().applicationEntries());
  QLabel* icon = nullptr;
  if (app) {
    icon = parts::appIcon(*app, 32, card);
    // The two object names tell a real application icon from the fallback symbol when the widget
    // tree is searched.
    icon->setObjectName(QStringLiteral("appIcon"));
  } else {
    icon = new QLabel(card);
    icon->setFixedWidth(32);
    // Drawn for the label's pixel ratio, so the symbol stays sharp on dense screens.
    icon->setPixmap(symbols::pixmap(QStringLiteral("shippingbox.fill"), 20, theme::named(Named::yellow),
                                    icon->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    icon->setObjectName(QStringLiteral("shippingBox"));
  }
  row->addWidget(icon);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(
      parts::line(qs(item.name), theme::font(theme::TextStyle::headline), Qt::white, Qt::ElideRight, card));
  texts->addWidget(parts::line(qs(item.installed) + QStringLiteral(" → ") + qs(item.latest) + QStringLiteral(" · ") +
                                   qs(UpdateItem::rawValue(item.source)),
                               theme::font(theme::TextStyle::caption), theme::white(theme::kSecondary), Qt::ElideRight,
                               card));
  row->addLayout(texts, 1);

  auto* button =
      yellowButton(busy_.contains(item.id()) ? QStringLiteral("…") : QStringLiteral("Mettre à jour"), false, card);
  button->setObjectName(QStringLiteral("upgrade"));
  button->setEnabled(busy_.empty());
  // The item is captured by value: the reference points into a vector local to rebuild(), which is
  // gone by the time of a click.
  connect(button, &QPushButton::clicked, this, [this, item] { upgrade(item); });
  row->addWidget(button);
  card->bodyLayout()->addLayout(row);
  return card;
}

// The tools have no upgrade buttons of their own; the only action here upgrades them together. The
// count in the title therefore matters even when the rows are folded away.
QWidget* UpdatesView::toolsCard(const std::vector<UpdateItem>& tools) {
  auto* card = new Card;
  auto* body = card->bodyLayout();
  body->setSpacing(8);

  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(parts::line(counted(tools.size(), "outil Homebrew en retard", "outils Homebrew en retard"),
                              theme::font(theme::TextStyle::headline), Qt::white, Qt::ElideRight, card),
                  1);
  auto* show = glassButton(showTools_ ? QStringLiteral("Masquer") : QStringLiteral("Voir"), true, card);
  show->setObjectName(QStringLiteral("showTools"));
  // Folding stays possible during an upgrade: unlike the yellow button, this one is not disabled
  // by busy_.
  connect(show, &QPushButton::clicked, this, [this] { toggleTools(); });
  head->addWidget(show);
  auto* all =
      yellowButton(busy_.contains(kAll) ? QStringLiteral("…") : QStringLiteral("Tout mettre à jour"), true, card);
  all->setObjectName(QStringLiteral("upgradeAll"));
  all->setEnabled(busy_.empty());
  connect(all, &QPushButton::clicked, this, [this] { upgradeAllTools(); });
  head->addWidget(all);
  body->addLayout(head);

  // Rows are created only when unfolded, so toggling goes through a full rebuild instead of
  // showing or hiding widgets.
  if (showTools_) {
    for (const UpdateItem& tool : tools) {
      auto* row = new QHBoxLayout;
      row->setSpacing(8);
      auto* name = parts::line(qs(tool.name), parts::monoFont(12), Qt::white, Qt::ElideRight, card);
      name->setObjectName(QStringLiteral("toolName"));
      row->addWidget(name, 1);
      auto* versions = new QLabel(qs(tool.installed) + QStringLiteral(" → ") + qs(tool.latest), card);
      versions->setTextFormat(Qt::PlainText);
      versions->setFont(theme::font(theme::TextStyle::caption));
      setTextColor(versions, theme::white(theme::kSecondary));
      row->addWidget(versions);
      body->addLayout(row);
    }
  }
  return card;
}

QWidget* UpdatesView::appStoreCard() {
  auto* card = new Card;
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addWidget(parts::symbolLabel(QStringLiteral("bag.fill"), 18, theme::named(Named::blue), card));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(parts::line(QStringLiteral("Applis de l'App Store"),
                               parts::font(theme::TextStyle::callout, QFont::DemiBold), Qt::white, Qt::ElideRight,
                               card));
  auto* note = new WrapLabel(QStringLiteral("Elles se mettent à jour dans l'App Store. Chrome, Discord, Claude… se "
                                            "mettent à jour toutes seules."),
                             card);
  note->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(note, theme::white(theme::kSecondary));
  texts->addWidget(note);
  row->addLayout(texts, 1);
  card->bodyLayout()->addLayout(row);
  // Without an App Store on this machine the button would lead nowhere.
  // Whether one answers is asked of the desktop (programs to run, a few
  // hundred milliseconds the first time) by a worker: the button comes when
  // the answer does.
  static constexpr const char* kStore = "macappstore://showUpdatesPage";
  auto* open = glassButton(QStringLiteral("Ouvrir l'App Store"), false, card);
  // Hidden from the start, so the button does not flash up and vanish on a machine where the
  // answer is no.
  open->hide();
  // The services are read at the time of the click, and an unset function makes the click do
  // nothing. The result is dropped, so a failed opening is not reported here.
  connect(open, &QPushButton::clicked, this, [] {
    if (services().openURL) (void)services().openURL(kStore);
  });
  row->addWidget(open);
  // The check is copied out of the services before the job starts, so the worker does not read
  // them itself. An unset function counts as no, and the button stays hidden. The button, not the
  // view, is given as the receiver: each rebuild makes a new card with its own button and its own
  // request.
  work::then<bool>(
      work::shared(), work::Priority::utility, open,
      [can = services().canOpenURL](const platform::Cancel& cancel) { return can && can(kStore, cancel); },
      [open](bool can) { open->setVisible(can); });
  return card;
}

}  // namespace ui
