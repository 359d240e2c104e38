/*
 * Fills a card with two lists, login apps and background services, and keeps them in step with the
 * store. The constructor lays out the header, the titles and two empty row boxes, ties one store
 * signal to each rebuild and runs both once. A rebuild empties its box, reads the store's current
 * list and makes the rows anew. Buttons and switches in the rows only call the store; the rows
 * themselves change when the store signals.
 */
#include "ui/screens/StartupCard.hpp"

#include "apps/AppScanner.hpp"
#include "state/Store.hpp"
#include "ui/foundation/AppIcons.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Switch.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/TextLines.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <filesystem>

namespace ui {

using theme::TextStyle;

namespace {

// The rows get a box with its own layout, so a rebuild can replace them without touching the rest
// of the card.
QWidget* rowsBox() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  return box;
}

// Takes the rows only; their inner widgets go with them and the box's layout stays. Deletion is
// deferred because a rebuild may be set off by a button inside one of these rows, which must
// outlive its own signal. Hiding first takes the old rows out of the layout and off the screen
// until then.
void clear(QWidget* box) {
  for (QWidget* child : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->deleteLater();
  }
}

QLabel* groupTitle(const QString& text) {
  auto* label = new QLabel(text);
  QFont font = theme::font(TextStyle::caption);
  font.setWeight(QFont::Bold);
  label->setFont(font);
  setTextColor(label, theme::white(theme::kSecondary));
  return label;
}

// The icon of a login item: its bundle's, else the generic application.
QLabel* loginIcon(const std::string& path) {
  auto* icon = new QLabel;
  icon->setFixedSize(18, 18);
  icon->setScaledContents(true);
  std::string file;
  if (services().bundleIcon) file = services().bundleIcon(path);
  // The looked-up file only picks the branch; the icon itself is fetched by the item's path.
  if (!file.empty() && file != IconCache::kGenericIcon) {
    // If the callback runs after a rebuild has deleted this label, the guard is null and nothing
    // is touched.
    QPointer<QLabel> guard = icon;
    icon->setPixmap(AppIcons::icon(path, 18, icon, [guard, path] {
      if (guard) guard->setPixmap(AppIcons::icon(path, 18));
    }));
  } else {
    // 36 pixels at a ratio of 2 make 18 logical units, the label's size.
    QPixmap generic = QPixmap::fromImage(symbols::genericApplication(36));
    generic.setDevicePixelRatio(2.0);
    icon->setPixmap(generic);
  }
  return icon;
}

}  // namespace

StartupCard::StartupCard(Store& store, QWidget* parent) : Card(parent), store_(store) {
  QVBoxLayout* column = bodyLayout();
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  header->addWidget(parts::line(QStringLiteral("Lancé au démarrage"), theme::font(TextStyle::headline)), 1);
  settings_ = parts::glassButton(QStringLiteral("Réglages"), theme::ControlSize::small);
  connect(settings_, &QPushButton::clicked, this, [] {
    if (services().openLoginItemsSettings) services().openLoginItemsSettings();
  });
  header->addWidget(settings_);
  column->addLayout(header);

  column->addWidget(groupTitle(QStringLiteral("Applis ouvertes avec ta session")));
  loginRows_ = rowsBox();
  column->addWidget(loginRows_);
  auto* agents = groupTitle(QStringLiteral("Services en arrière-plan"));
  agents->setContentsMargins(0, 4, 0, 0);
  column->addWidget(agents);
  noAgent_ = parts::sentence(QStringLiteral("Aucun service tiers dans ta session."), theme::font(TextStyle::caption),
                             theme::white(theme::kSecondary));
  column->addWidget(noAgent_);
  agentRows_ = rowsBox();
  column->addWidget(agentRows_);

  connect(&store_, &Store::loginAppsChanged, this, &StartupCard::rebuildLoginApps);
  connect(&store_, &Store::startupChanged, this, &StartupCard::rebuildAgents);
  // The first fill comes last because the rebuilds use the row boxes and the noAgent_ line created
  // above.
  rebuildLoginApps();
  rebuildAgents();
}

// isHidden reads the widget's own flag, so the answer holds even while the card itself is not on
// screen.
bool StartupCard::showsNoAgent() const { return !noAgent_->isHidden(); }

void StartupCard::rebuildLoginApps() {
  clear(loginRows_);
  // These pointers belong to the rows just cleared and would dangle once those are deleted.
  removes_.clear();
  const LoginAppList apps = store_.loginApps();
  loginRows_->setVisible(!apps.empty());
  for (const LoginApp& app : apps) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(loginIcon(app.path));
    line->addWidget(parts::line(qs(app.name), theme::font(TextStyle::callout)), 1);
    auto* remove = parts::glassButton(QStringLiteral("Retirer"), theme::ControlSize::mini);
    // The app is captured by value, since the local list is gone by the time of a click.
    connect(remove, &QPushButton::clicked, this, [this, app] { store_.removeLoginApp(app); });
    line->addWidget(remove);
    removes_.push_back(remove);
    loginRows_->layout()->addWidget(row);
  }
}

void StartupCard::rebuildAgents() {
  clear(agentRows_);
  switches_.clear();
  const StartupList items = store_.startup();
  // The sentence and the row box trade places: exactly one of them is shown.
  noAgent_->setVisible(items.empty());
  agentRows_->setVisible(!items.empty());
  for (const monitor::StartupItem& item : items) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(parts::line(qs(item.label), theme::font(TextStyle::callout), Qt::white, Qt::ElideMiddle));
    // Only the file name is shown: "/opt/x/agent" gives "agent", and an empty program gives an
    // empty line.
    const std::string program = std::filesystem::path(item.program).filename().string();
    texts->addWidget(parts::line(qs(program), theme::font(TextStyle::caption2), theme::white(theme::kSecondary)));
    line->addLayout(texts, 1);
    // The state is set before the connection below, so building a row does not call the store.
    auto* toggle = new Switch(item.enabled);
    toggle->setAccessibleName(qs(item.label));
    // The copied item keeps the enabled value it had at the rebuild; the new state travels in
    // `on`.
    connect(toggle, &Switch::toggled, this, [this, item](bool on) { store_.toggleStartup(item, on); });
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    switches_.push_back(toggle);
    agentRows_->layout()->addWidget(row);
  }
}

}  // namespace ui
