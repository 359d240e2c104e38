/*
 * Runs the home screen, whose widgets are a picture of the store plus one flag of its own,
 * scanned_. The analyse button starts the store's scan; the store's signals call refresh, which
 * rewrites titles, figures and visibility from the current values. When the scan finishes,
 * scanned_ turns true and the result cards take the orb's place. Cleaning passes through the
 * confirmation first, and the store does the removal. The reassuring sentence depends on the
 * deletion mode alone and has its own refresh.
 */
#include "ui/screens/SmartView.hpp"

#include "engine/Files.hpp"
#include "engine/Safety.hpp"
#include "state/Store.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/ConfirmModifier.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/ScanOrb.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ui {

const QString SmartView::kCleanMessage = QStringLiteral(
    "Les fichiers cochés dans Nettoyage partent à la Corbeille. Tu peux les récupérer tant qu'elle n'est pas vidée.");

namespace {

// The platform's link button: accent text, no face.
QPushButton* linkButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setFont(theme::font(theme::TextStyle::body));
  button->setCursor(Qt::PointingHandCursor);
  button->setFlat(true);
  // A style sheet on the button itself wins over one inherited from an ancestor, so the link keeps
  // its plain look even where a parent styles its push buttons.
  button->setStyleSheet(QStringLiteral(
      "QPushButton { color: #0A84FF; background: transparent; border: none; padding: 0; text-align: left; }"
      "QPushButton:hover { text-decoration: underline; }"
      "QPushButton:pressed { color: #409CFF; }"));
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return button;
}

// The card's label: its symbol, then its title, both in the card's colour.
class CardLabel : public QWidget {
 public:
  CardLabel(const QString& symbol, const QString& title, const QColor& color, QWidget* parent)
      : QWidget(parent), title_(new ElidedLabel(title, Qt::ElideRight, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(this);
    const int side = 16;
    // The pixmap is drawn once, for the pixel ratio known at construction, and is not drawn again
    // later.
    icon->setPixmap(symbols::pixmap(symbol, side, color, devicePixelRatioF()));
    icon->setFixedSize(side, side);
    title_->setFont(theme::font(theme::TextStyle::headline));
    setTextColor(title_, color);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(title_, 1);
  }
  QString text() const { return title_->text(); }

 private:
  ElidedLabel* title_;
};

}  // namespace

// One result card: label, figure, detail and "Voir le détail".
class ResultCard : public Card {
 public:
  ResultCard(const QString& symbol, const QString& title, Named colour, std::function<void()> open, QWidget* parent)
      : Card(parent) {
    auto* column = bodyLayout();
    column->setSpacing(8);
    label_ = new CardLabel(symbol, title, theme::named(colour), body());
    figure_ = new FigureLabel(body());
    figure_->setFont(theme::font(32, QFont::Bold, true));
    detail_ = new WrapLabel(QString(), body());
    detail_->setFont(theme::font(theme::TextStyle::callout));
    setTextColor(detail_, theme::white(theme::kSecondary));
    auto* link = linkButton(QStringLiteral("Voir le détail"), body());
    // The callback is moved into the connection, which has the link as its context and so ends
    // with it.
    QObject::connect(link, &QPushButton::clicked, link, [open = std::move(open)] { open(); });
    column->addWidget(label_);
    column->addWidget(figure_);
    column->addWidget(detail_);
    column->addWidget(link, 0, Qt::AlignLeft);
    column->addStretch(1);
    // The three cards share the row equally, whatever their texts.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // An Ignored width takes nothing from the size hint, so this is the floor that keeps a card
    // from shrinking to nothing. Three cards and two gaps of 16 need at least 3 * 150 + 32 = 482.
    setMinimumWidth(150);
  }

  void setFigures(const QString& figure, const QString& detail) {
    figure_->setText(figure);
    detail_->setText(detail);
  }
  // Reads the texts back from the labels, so it returns what was last set on them and not a fresh
  // computation from the store.
  SmartView::CardText text() const { return {label_->text(), figure_->text(), detail_->text()}; }

 private:
  CardLabel* label_;
  FigureLabel* figure_;
  WrapLabel* detail_;
};

// Builds every widget first and connects the store afterwards, because refresh touches the orb,
// both buttons and all three cards without checking for null. Orb block and result row are both
// created here and later only shown or hidden.
SmartView::SmartView(Store& store, QWidget* parent) : Screen(parent), store_(store) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(24);
  column->addWidget(new Header(
      Section::smart,
      QStringLiteral("Un seul clic pour trouver ce qui encombre ton Mac, les éléments douteux et ce qui le ralentit."),
      this));
  column->addStretch(1);

  // The orb block, until a scan started here has finished.
  orbBlock_ = new QWidget(this);
  auto* orbColumn = new QVBoxLayout(orbBlock_);
  orbColumn->setContentsMargins(0, 0, 0, 0);
  orbColumn->setSpacing(26);
  // A scan started elsewhere may already be running when this screen is built, so the orb takes
  // its state from the store and not from a fixed false.
  orb_ = new ScanOrb(busy(), orbBlock_);
  orbColumn->addWidget(orb_, 1, Qt::AlignHCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(8);
  status_ = new ElidedLabel(QString(), Qt::ElideRight, orbBlock_);
  status_->setFont(theme::font(26, QFont::Bold, true));
  status_->setAlignment(Qt::AlignCenter);
  setTextColor(status_, Qt::white);
  reassurance_ = new WrapLabel(QString(), orbBlock_);
  reassurance_->setFont(theme::font(theme::TextStyle::body));
  reassurance_->setAlignment(Qt::AlignCenter);
  setTextColor(reassurance_, theme::white(0.7));
  texts->addWidget(status_);
  texts->addWidget(reassurance_);
  orbColumn->addLayout(texts);
  column->addWidget(orbBlock_);

  // The result row, once scanned.
  results_ = new QWidget(this);
  auto* row = new QHBoxLayout(results_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  // Makes one click handler per section. The queued call captures the store's address and the
  // section but not this screen, which may be gone by the time the call runs.
  auto open = [this](Section section) {
    return [this, section] {
      // Queued: the root view replaces this screen when the section changes,
      // and the clicked button must not be destroyed under its own signal.
      QMetaObject::invokeMethod(&store_, [store = &store_, section] { store->setSection(section); },
                                Qt::QueuedConnection);
    };
  };
  cards_[0] = new ResultCard(QStringLiteral("trash.circle"), QStringLiteral("Nettoyage"), Named::green,
                             open(Section::cleanup), results_);
  cards_[1] = new ResultCard(QStringLiteral("shield.lefthalf.filled"), QStringLiteral("Protection"), Named::orange,
                             open(Section::protection), results_);
  cards_[2] = new ResultCard(QStringLiteral("gauge.with.dots.needle.67percent"), QStringLiteral("Performances"),
                             Named::pink, open(Section::performance), results_);
  // The equal stretch factors work together with the cards' Ignored width to give each card a
  // third of the row.
  for (ResultCard* card : cards_) row->addWidget(card, 1);
  column->addWidget(results_);
  column->addStretch(1);

  // The buttons.
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(14);
  buttons->addStretch(1);
  analyse_ = new BigButton(QStringLiteral("Analyser"), theme::named(Named::teal), busy(), true,
                           [this] { analyse(); }, this);
  // Starts without a title because refresh writes it with the selected size. The callback reads
  // confirm_ at the click, so it does not matter that confirm_ is created a few lines further
  // down.
  clean_ = new BigButton(QString(), theme::named(Named::green), false, true,
                         [this] { confirm_->present(kCleanMessage); }, this);
  RemovalBusy::attach(store_, clean_, true);
  buttons->addWidget(analyse_);
  buttons->addWidget(clean_);
  buttons->addStretch(1);
  column->addLayout(buttons);

  // The removal hangs on the confirmation's callback; the button itself only presents the message.
  confirm_ = new ConfirmModifier(this, [this] { store_.cleanSelectedJunk(); });

  // One signal for each value refresh reads: the two scan flags behind busy(), the junk selection,
  // the launch items behind the suspicious count, and the snapshot for memory and disk. A new
  // figure from the store needs its signal here too, or it goes stale.
  connect(&store_, &Store::scanningJunkChanged, this, &SmartView::refresh);
  connect(&store_, &Store::scanningProtectionChanged, this, &SmartView::refresh);
  connect(&store_, &Store::junkChanged, this, &SmartView::refresh);
  connect(&store_, &Store::launchItemsChanged, this, &SmartView::refresh);
  connect(&store_, &Store::snapshotChanged, this, &SmartView::refresh);
  // The mode is stored right after the change is announced: read it then.
  connect(&store_, &Store::permanentDeleteChanged, this, &SmartView::refreshReassurance, Qt::QueuedConnection);
  // The labels were created empty, so both refreshes run once by hand to fill them before any
  // signal arrives.
  refresh();
  refreshReassurance();
}

SmartView::~SmartView() = default;

// Either scan is enough, so when one ends before the other the screen stays busy until both are
// done.
bool SmartView::busy() const { return store_.scanningJunk() || store_.scanningProtection(); }

// Truncates before formatting because QString::number would round: 5.5 used of 16 is 34.375 and
// gives "34", but 33.9 would otherwise become "34" as well. Raising the total to at least 1 avoids
// a division by zero. The result is not capped at 100.
QString SmartView::memoryPercent(const monitor::SystemSnapshot& snapshot) {
  const double total = static_cast<double>(std::max<std::uint64_t>(snapshot.memTotal, 1));
  const double percent = std::trunc(100.0 * static_cast<double>(snapshot.memUsed) / total);
  return QString::number(percent, 'f', 0);
}

// The index runs from 0 to 2 in the order cleanup, protection, performance. Any other value throws
// std::out_of_range; a negative one turns into a huge unsigned number and throws as well.
SmartView::CardText SmartView::card(int index) const {
  return cards_.at(static_cast<std::size_t>(index))->text();
}

QString SmartView::status() const { return status_->text(); }

QString SmartView::reassurance() const { return reassurance_->text(); }

void SmartView::analyse() {
  // scanned_ becomes true only here, so a scan started elsewhere moves the orb but does not reveal
  // the cards. Nothing sets it back: during a second scan the earlier cards stay visible. The flag
  // is not part of the store, hence the explicit refresh.
  store_.smartScan().then(this, [this] {
    scanned_ = true;
    refresh();
  });
}

// Works from current values alone, so it can be called at any time, in any order and repeatedly,
// which lets several store signals share it.
void SmartView::refresh() {
  const bool running = busy();
  orb_->setScanning(running);
  status_->setText(running ? QStringLiteral("Analyse en cours…") : QStringLiteral("Prêt pour l'analyse"));
  analyse_->setTitle(scanned_ ? QStringLiteral("Analyser à nouveau") : QStringLiteral("Analyser"));
  analyse_->setBusy(running);

  const std::int64_t selected = store_.junkSelected();
  clean_->setTitle(QStringLiteral("Nettoyer ") + sizeText(selected));
  // Both conditions count: junk already selected before a scan from this screen does not show the
  // button, and neither does a scan that leaves 0 bytes selected.
  clean_->setVisible(scanned_ && selected > 0);

  // Exactly one of the two blocks is visible. The status text above is still written when its
  // block is hidden.
  orbBlock_->setVisible(!scanned_);
  results_->setVisible(scanned_);
  // The cards are hidden until then, so their figures need no values yet.
  if (!scanned_) return;
  cards_[0]->setFigures(sizeText(selected), QStringLiteral("de fichiers inutiles sûrs à retirer"));
  const std::size_t suspicious = store_.suspicious().size();
  // A count of 0 is shown as "0" with a text saying all seems normal; from 1 upwards the text asks
  // the user to check.
  cards_[1]->setFigures(QString::number(suspicious), suspicious == 0
                                                   ? QStringLiteral("élément douteux : tout semble normal")
                                                   : QStringLiteral("éléments à vérifier au démarrage"));
  const monitor::SystemSnapshot& snapshot = store_.snapshot();
  cards_[2]->setFigures(memoryPercent(snapshot) + QStringLiteral(" %"),
                  QStringLiteral("de mémoire utilisée, ") + sizeText(snapshot.diskFree) +
                      QStringLiteral(" libres sur le disque"));
}

// Asks the setting itself and not the signal's argument. The Trash is mentioned only while
// permanent deletion is off.
void SmartView::refreshReassurance() {
  reassurance_->setText(Safety::permanentDelete()
                            ? QStringLiteral("Rien n'est supprimé sans ton accord : tu vois et choisis chaque élément.")
                            : QStringLiteral("Rien n'est supprimé sans ton accord, et tout passe par la Corbeille."));
}

}  // namespace ui
