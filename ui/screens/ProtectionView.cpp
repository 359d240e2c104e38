/*
 * Builds a screen that lists launch items by risk, below a card on how far the installed
 * applications are trusted. The data lives in the Store: buttons ask it to scan, disable an item
 * or change section, and its change signals lead back to rebuild(), which makes the whole content
 * widget anew instead of patching rows. Removing an item takes two steps: askRemove() keeps a copy
 * in pending_ and opens the confirmation, whose action passes that copy to the Store. Header, note
 * and scan button sit outside the rebuilt part and live as long as the screen.
 */
#include "ui/screens/ProtectionView.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "engine/Files.hpp"
#include "state/Store.hpp"
#include "ui/foundation/AppIcons.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/ConfirmModifier.hpp"
#include "ui/foundation/EmptyHint.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/Layouts.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/foundation/ScrollAreas.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/SymbolWidgets.hpp"
#include "ui/foundation/TextLines.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/foundation/WidgetReplacement.hpp"

namespace ui {

namespace {

// Returned by value; `symbol` points to a string literal, so it stays valid after riskLook()
// returns.
struct RiskLook {
  const char* symbol;
  Named color;
};

// The switch has no default, so a compiler can warn when a new risk is added without a look. A
// value outside the enumerators falls through to the same look as `unknown`, not to the green one.
RiskLook riskLook(LaunchItem::Risk risk) {
  switch (risk) {
    case LaunchItem::Risk::ok:
      return {"checkmark.seal.fill", Named::green};
    case LaunchItem::Risk::unknown:
      return {"questionmark.circle.fill", Named::yellow};
    case LaunchItem::Risk::suspicious:
      return {"exclamationmark.triangle.fill", Named::red};
  }
  return {"questionmark.circle.fill", Named::yellow};
}

// Gives the badge colour in trustRow(). An adware and an unsigned application share red, so only
// the badge text tells them apart. Gray is reached only by a value outside the listed levels.
Named levelColor(AppTrust::Level level) {
  switch (level) {
    case AppTrust::Level::adware:
    case AppTrust::Level::unsigned_:
      return Named::red;
    case AppTrust::Level::local:
      return Named::yellow;
    case AppTrust::Level::signed_:
      return Named::orange;
    case AppTrust::Level::apple:
      return Named::green;
  }
  return Named::gray;
}

}  // namespace

// Stays outside the unnamed namespace because the header declares it for other callers. A value
// outside the listed levels gives a null string, which would leave the badge without text.
QString trustLabel(AppTrust::Level level) {
  switch (level) {
    case AppTrust::Level::adware:
      return QStringLiteral("Logiciel publicitaire connu");
    case AppTrust::Level::unsigned_:
      return QStringLiteral("Non signée");
    case AppTrust::Level::local:
      return QStringLiteral("Signature locale");
    case AppTrust::Level::signed_:
      return QStringLiteral("Signée, non validée par Apple");
    case AppTrust::Level::apple:
      return QStringLiteral("Validée par Apple");
  }
  return {};
}

// Lays out four parts from top to bottom: header, note, content slot and button row. The Store's
// signals are connected before the first rebuild(), which shows whatever the Store already holds;
// no scan starts here, that is left to appeared() and the button.
ProtectionView::ProtectionView(Store& store, QWidget* parent) : Screen(parent), store_(store) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(18);
  column_->addWidget(new Header(Section::protection,
                                QStringLiteral("Vérifie ce qui se lance tout seul au démarrage : signature du "
                                               "développeur, programme manquant, emplacement douteux."),
                                this));
  auto* note = new WrapLabel(QStringLiteral("Zelvan Clean n'est pas un antivirus : il repère les comportements "
                                            "douteux, il ne connaît pas les logiciels malveillants par leur nom."),
                             this);
  note->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(note, theme::white(theme::kSecondary));
  column_->addWidget(note);

  // An empty placeholder that holds the slot between the note and the button row. Without it the
  // first rebuild() would find nothing to replace and would add the content at the end of the
  // column, below the scan button.
  content_ = new QWidget(this);
  column_->addWidget(content_, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  // The busy state given here is only the one at construction; later changes come through
  // scanningProtectionChanged below, since rebuild() doesn't touch this button.
  scan_ = new BigButton(
      QStringLiteral("Analyser"), theme::named(Named::orange), store_.scanningProtection(), true,
      [this] { store_.scanProtection(); }, this);
  bottom->addWidget(scan_);
  column_->addLayout(bottom);

  // Runs when the removal is confirmed. It needs pending_ to be still set at that moment; with no
  // pending item it does nothing.
  confirm_ = new ConfirmModifier(this, [this] {
    if (pending_) store_.disable(*pending_);
  });
  connect(confirm_, &ConfirmModifier::presentedChanged, this, [this](bool presented) {
    // Closing the confirmation forgets the item whichever way it was closed, so a cancelled choice
    // can't be picked up by a later confirmation.
    if (!presented) pending_.reset();
  });

  connect(&store_, &Store::launchItemsChanged, this, [this] { rebuild(); });
  connect(&store_, &Store::appTrustChanged, this, [this] { rebuild(); });
  // The flag needs a rebuild of its own: with an empty list it decides between the empty hint and
  // the list, even when no item has changed.
  connect(&store_, &Store::scanningProtectionChanged, this, [this] {
    scan_->setBusy(store_.scanningProtection());
    rebuild();
  });
  rebuild();
}

// The test is on the list and not on whether a scan has already run, so a scan that found nothing
// is repeated the next time the screen appears.
void ProtectionView::appeared() {
  if (store_.launchItems().empty()) store_.scanProtection();
}

// Stores a copy, because `item` may belong to a list that a scan replaces while the question is
// open. pending_ is set before present() so that the item is there as soon as the user can answer.
// Asking about another item overwrites the first.
void ProtectionView::askRemove(const LaunchItem& item) {
  pending_ = item;
  confirm_->present(QStringLiteral("Le fichier de lancement « ") + qs(item.label) +
                    QStringLiteral(" » part à la Corbeille. Il ne se lancera plus au prochain démarrage."));
}

// Chooses between the hint and the scrolling list, then swaps the result into the slot. Cards and
// rows from the previous build are discarded, so no pointer to them may be kept. During a first
// scan the list is empty but the flag is set, so the section title shows without cards rather than
// a claim that nothing was found.
void ProtectionView::rebuild() {
  QWidget* fresh = nullptr;
  if (store_.launchItems().empty() && !store_.scanningProtection()) {
    fresh = new EmptyHint(QStringLiteral("Aucun élément de démarrage tiers trouvé."));
  } else {
    auto* list = new QWidget;
    auto* rows = parts::column(list, 8);
    // trustCard() relies on this check: with no applications, 0 validated would equal 0 in total
    // and the card would state that all of them are verified.
    if (!store_.appTrust().empty()) rows->addWidget(trustCard());
    auto* title = parts::line(QStringLiteral("Ce qui se lance au démarrage"), theme::font(theme::TextStyle::headline),
                              Qt::white, Qt::ElideRight, list);
    rows->addSpacing(6);
    rows->addWidget(title);
    for (const LaunchItem& item : store_.launchItems()) rows->addWidget(itemCard(item));
    rows->addStretch(1);
    fresh = transparentScrollArea(list);
  }
  // The scroll position survives a rebuild of the list.
  content_ = parts::swapContent(column_, content_, fresh);
}

// Counts the validated applications and gives a row only to the others. With 12 applications of
// which 10 are at level `apple`, the head reads "10 sur 12" and two rows follow; with 12 of 12 the
// sentence stands in place of the rows. Needs a non-empty list, which rebuild() ensures.
QWidget* ProtectionView::trustCard() {
  auto* card = new Card;
  auto* body = card->bodyLayout();
  body->setSpacing(10);

  const AppTrustList& apps = store_.appTrust();
  long long validated = 0;
  for (const AppTrust& app : apps) validated += app.level == AppTrust::Level::apple ? 1 : 0;

  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  head->addWidget(parts::line(QStringLiteral("Tes applis"), theme::font(theme::TextStyle::headline), Qt::white,
                              Qt::ElideRight, card),
                  1);
  const QColor green = theme::named(Named::green);
  head->addWidget(parts::symbolLabel(QStringLiteral("checkmark.seal.fill"), 12, green, card));
  auto* count = new QLabel(QStringLiteral("%1 sur %2 validées par Apple").arg(validated).arg(apps.size()), card);
  count->setFont(parts::font(theme::TextStyle::caption, QFont::Bold));
  setTextColor(count, green);
  head->addWidget(count);
  body->addLayout(head);

  if (validated == static_cast<long long>(apps.size())) {
    auto* all = new WrapLabel(QStringLiteral("Toutes tes applis sont vérifiées par Apple et aucun logiciel "
                                             "publicitaire connu n'est installé."),
                              card);
    all->setFont(theme::font(theme::TextStyle::callout));
    setTextColor(all, theme::white(0.8));
    body->addWidget(all);
  }
  for (const AppTrust& app : apps) {
    if (app.level != AppTrust::Level::apple) body->addWidget(trustRow(app));
  }
  return card;
}

// The row is made without a parent and gets one when trustCard() adds it to the card's layout. Its
// children are created with `row` as parent, so they are deleted with it.
QWidget* ProtectionView::trustRow(const AppTrust& app) {
  auto* row = new QWidget;
  auto* line_ = new QHBoxLayout(row);
  line_->setContentsMargins(0, 0, 0, 0);
  line_->setSpacing(10);
  line_->setAlignment(Qt::AlignTop);

  line_->addWidget(parts::appIcon(app.url, 22, row), 0, Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(
      parts::line(qs(app.name), parts::font(theme::TextStyle::body, QFont::DemiBold), Qt::white, Qt::ElideRight, row),
      0);
  const QColor color = theme::named(levelColor(app.level));
  auto* badge = new QLabel(trustLabel(app.level), row);
  badge->setTextFormat(Qt::PlainText);
  badge->setObjectName(QStringLiteral("trustBadge"));
  badge->setFont(parts::font(theme::TextStyle::caption2, QFont::Bold));
  // The background is the text colour at alpha 38 of 255, about 15 %. The name fills %1 as
  // "#rrggbb" and the three channels fill %2 to %4, so both follow levelColor().
  badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,38); border-radius: 7px; "
                                      "padding: 2px 6px; }")
                           .arg(color.name())
                           .arg(color.red())
                           .arg(color.green())
                           .arg(color.blue()));
  top->addWidget(badge);
  top->addStretch(1);
  texts->addLayout(top);
  auto* detail = new WrapLabel(qs(app.detail), row);
  detail->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(detail, theme::white(theme::kSecondary));
  texts->addWidget(detail);
  line_->addLayout(texts, 1);

  // Only these two levels get the button; `local` and `signed_` show their badge and detail alone.
  // The click removes nothing itself, it only switches to the applications section.
  if (app.level == AppTrust::Level::adware || app.level == AppTrust::Level::unsigned_) {
    auto* uninstall = new QPushButton(QStringLiteral("Désinstaller…"), row);
    uninstall->setStyleSheet(zGlassButton());
    uninstall->setFixedHeight(theme::controlHeight(theme::ControlSize::small) + 4);
    connect(uninstall, &QPushButton::clicked, this, [this] { store_.setSection(Section::apps); });
    line_->addWidget(uninstall, 0, Qt::AlignTop);
  }
  return row;
}

// One card per launch item: symbol, texts, then the buttons. The risk sets the colour of both the
// symbol and the reasons, and decides whether the item can be removed from here.
QWidget* ProtectionView::itemCard(const LaunchItem& item) {
  auto* card = new Card;
  auto* inner = new QWidget;
  inner->setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  card->bodyLayout()->addWidget(inner);

  const RiskLook look = riskLook(item.risk);
  const QColor color = theme::named(look.color);
  auto* symbolBox = new QWidget(inner);
  // A fixed width wider than the 18 pixel symbol makes the texts start at the same place on every
  // card, whatever the symbol.
  symbolBox->setFixedWidth(26);
  auto* symbolColumn = parts::column(symbolBox, 0);
  symbolColumn->addWidget(parts::symbolLabel(QString::fromUtf8(look.symbol), 18, color, symbolBox), 0,
                          Qt::AlignHCenter | Qt::AlignTop);
  symbolColumn->addStretch(1);
  row->addWidget(symbolBox);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(
      parts::line(qs(item.label), theme::font(theme::TextStyle::headline), Qt::white, Qt::ElideRight, inner));
  texts->addWidget(parts::line(
      item.signer ? QStringLiteral("Signé par ") + qs(*item.signer) : QStringLiteral("Pas de signature valide"),
      theme::font(theme::TextStyle::caption), theme::white(theme::kSecondary), Qt::ElideRight, inner));
  // A launch item may have no program, and then the line is left out. The path is cut in the
  // middle so that its start and the file name both stay readable.
  if (item.program) {
    texts->addWidget(
        parts::line(qs(*item.program), parts::monoFont(10), theme::white(theme::kSecondary), Qt::ElideMiddle, inner));
  }
  for (const std::string& reason : item.reasons) {
    auto* because = new WrapLabel(QStringLiteral("• ") + qs(reason), inner);
    because->setFont(theme::font(theme::TextStyle::caption));
    setTextColor(because, color);
    texts->addWidget(because);
  }
  row->addLayout(texts, 1);

  row->addWidget(parts::revealButton(item.plist, QStringLiteral("Afficher dans le Finder"), inner), 0, Qt::AlignTop);
  // Items rated `unknown` can be removed as well as `suspicious` ones; an `ok` item only gets the
  // reveal button.
  if (item.risk != LaunchItem::Risk::ok) {
    auto* remove = new QPushButton(QStringLiteral("Retirer"), inner);
    remove->setObjectName(QStringLiteral("removeLaunchItem"));
    remove->setStyleSheet(zGlassButton());
    // Only the tooltip depends on the place of the plist here; the click takes the same path
    // through askRemove() in both cases.
    remove->setToolTip(parts::underHome(item.plist)
                           ? QStringLiteral("Envoie le fichier de lancement à la Corbeille")
                           : QStringLiteral("Élément système : arrêté puis rangé dans ta Corbeille, avec ton mot de "
                                            "passe"));
    // Captures the item by value: the reference comes from the Store's list, which may change
    // while this card is still on screen.
    connect(remove, &QPushButton::clicked, this, [this, item] { askRemove(item); });
    RemovalBusy::attach(store_, remove);
    row->addWidget(remove, 0, Qt::AlignTop);
  }
  return card;
}

}  // namespace ui
