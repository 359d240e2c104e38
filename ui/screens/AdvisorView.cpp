/*
 * Shows the store's latest advice report as a column of cards, and a welcome page or a spinner
 * page while there is no summary yet. Store signals drive the display: a new report rebuilds the
 * cards and then picks the page, while a change of the busy flag only refreshes the page and the
 * button. Clicks travel the other way, through press(), ignore() and askProposal(), which call the
 * store at once or first open a confirmation. The value to confirm is held in a pending field
 * until its dialog closes, and dialog() keeps a second question from opening over the first.
 */
#include "ui/screens/AdvisorView.hpp"

#include "ui/screens/AISettingsView.hpp"

#include "engine/Files.hpp"
#include "state/Store.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/ConfirmModifier.hpp"
#include "ui/foundation/Confirmation.hpp"
#include "ui/foundation/Counted.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/foundation/ScrollAreas.hpp"
#include "ui/foundation/Spinner.hpp"
#include "ui/foundation/SymbolWidgets.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/TextLines.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/AskFirst.hpp"
#include "ui/screens/AssistantBox.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

using theme::TextStyle;

namespace {

QColor cyan() { return theme::named(Named::cyan); }

// Works on its own copy of the style's font, so setting the weight here does not touch the font
// other widgets receive.
QFont weighted(TextStyle style, QFont::Weight weight) {
  QFont f = theme::font(style);
  f.setWeight(weight);
  return f;
}

// The switch has no default case, so a compiler that warns about enum switches can point out an
// added level. The gray after it covers a value outside the three.
QColor impactColor(Advice::Impact impact) {
  switch (impact) {
    case Advice::Impact::low: return theme::named(Named::green);
    case Advice::Impact::medium: return theme::named(Named::yellow);
    case Advice::Impact::high: return theme::named(Named::orange);
  }
  return theme::named(Named::gray);
}

// The impact dot, 10 × 10 with 6 of room above it.
class Dot : public QWidget {
 public:
  explicit Dot(const QColor& color) : color_(color) { setFixedSize(10, 16); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    // The ellipse starts at y = 6 and is 10 high, so it ends at 16, the fixed height set in the
    // constructor. The two sizes have to change together.
    p.drawEllipse(QRectF(0, 6, 10, 10));
  }

 private:
  QColor color_;
};

// Passing the owner to the constructor installs the layout on it, so the owner must not have a
// layout yet. The margins are cleared because Qt would otherwise use the style's defaults; callers
// that want padding set it afterwards.
QHBoxLayout* hbox(QWidget* owner, int spacing) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// The introduction: the disc and two centred texts, the first at most 480
// wide (its side margins grow with the room).
class Introduction : public QWidget {
 public:
  Introduction() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addStretch(1);
    auto* symbol = parts::symbolLabel(QStringLiteral("brain.head.profile"), 56, cyan());
    symbol->setFixedSize(130, 130);
    disc_ = new GlassSurface(symbol, ZGlass::regular(theme::faded(cyan(), 0.20)), GlassShape::circle());
    disc_->setFixedSize(130, 130);
    column->addWidget(disc_, 0, Qt::AlignHCenter);
    text_ = parts::sentence(QStringLiteral("Le conseiller regarde les applis que tu utilises vraiment, ce qui se "
                                           "lance au démarrage et ce qui ralentit ton Mac."),
                            theme::font(TextStyle::body), theme::white(0.75));
    text_->setAlignment(Qt::AlignHCenter);
    column->addWidget(text_);
    auto* note = parts::sentence(QStringLiteral("L'IA d'Apple tourne sur ton Mac : rien n'est envoyé sur Internet. "
                                                "Aucun changement sans ton clic."),
                                 theme::font(TextStyle::caption), theme::white(theme::kSecondary));
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    column->addStretch(1);
    note_ = note;
  }
  // The texts alone: the disc gives way when the room is short.
  QSize minimumSizeHint() const override {
    // Wrapped text gets taller as it gets narrower, so the height is taken for the current width,
    // with 300 as the floor: a widget that is still very narrow does not demand an enormous
    // height. The 16 is the column's spacing between the two texts.
    const int w = std::max(width(), 300);
    return {200, text_->heightForWidth(w) + 16 + note_->heightForWidth(w)};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    // At a width of 800 each side gets (800 - 480) / 2 = 160, which leaves 480 for the text. Below
    // 480 the difference is negative and the margin stays at 0.
    const int side = std::max(0, (width() - 480) / 2);
    text_->setContentsMargins(side, 0, side, 0);
    // The disc needs its own height plus one more spacing of 16: with a minimum height of 80 it
    // shows from 80 + 16 + 130 = 226 upwards. The margins are set before this test because a
    // QLabel counts them in its height for a given width.
    disc_->setVisible(height() >= minimumSizeHint().height() + 16 + disc_->height());
    QWidget::resizeEvent(event);
  }

 private:
  QWidget* disc_;
  QLabel* text_;
  QLabel* note_;
};

// The page is created without a parent; the stacked widget takes ownership when the constructor
// adds it. Equal stretches above and below keep the spinner and its line in the middle.
QWidget* analysing() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setSpacing(12);
  column->addStretch(1);
  column->addWidget(new Spinner(22), 0, Qt::AlignHCenter);
  column->addWidget(parts::line(QStringLiteral("J'observe ton Mac…"), theme::font(TextStyle::body),
                                theme::white(theme::kSecondary)),
                    0, Qt::AlignHCenter);
  column->addStretch(1);
  return page;
}

// A profile word on a cyan capsule.
QWidget* tag(const std::string& word) {
  auto* inner = new QWidget;
  inner->setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = hbox(inner, 0);
  // hbox() has cleared the margins, so the padding between the word and the edge of the capsule is
  // set here.
  layout->setContentsMargins(10, 4, 10, 4);
  layout->addWidget(parts::line(qs(word), weighted(TextStyle::caption, QFont::Bold)));
  return new GlassSurface(inner, ZGlass::regular(theme::faded(cyan(), 0.25)), GlassShape::capsule());
}

// Stacks the heading, the summary and, where the report has them, the trend and the profile words.
// It is also called for an empty report, because rebuildReport() runs when the view is created;
// the card is then built but stateFor() keeps another page in front.
QWidget* reportCard(const AdvisorReport& report) {
  auto* card = new Card;
  QVBoxLayout* column = card->bodyLayout();
  column->setSpacing(8);
  auto* heading = new QWidget;
  auto* headingRow = hbox(heading, 6);
  headingRow->addWidget(parts::symbolLabel(
      report.aiWritten ? QStringLiteral("sparkles") : QStringLiteral("list.bullet.clipboard"), 12, cyan()));
  headingRow->addWidget(parts::line(report.aiWritten ? QStringLiteral("Bilan rédigé par l'IA, sur ton Mac")
                                                     : QStringLiteral("Bilan"),
                                    weighted(TextStyle::caption, QFont::Bold), cyan()),
                        1);
  column->addWidget(heading);
  column->addWidget(parts::sentence(qs(report.summary), theme::font(TextStyle::body)));
  if (report.trend) {
    auto* trend = new QWidget;
    auto* trendRow = hbox(trend, 6);
    const QColor mint = theme::named(Named::mint);
    trendRow->addWidget(parts::symbolLabel(QStringLiteral("chart.line.uptrend.xyaxis"), 12, mint), 0, Qt::AlignTop);
    trendRow->addWidget(parts::sentence(qs(*report.trend), theme::font(TextStyle::caption), mint), 1);
    column->addWidget(trend);
  }
  if (!report.profile.empty()) {
    auto* chips = new QWidget;
    auto* chipRow = hbox(chips, 8);
    for (const std::string& word : report.profile) chipRow->addWidget(tag(word));
    // The stretch takes the leftover width, so the capsules stay together on the left instead of
    // spreading over the card.
    chipRow->addStretch(1);
    column->addWidget(chips);
  }
  return card;
}

QWidget* keptCard(const std::vector<Kept>& kept) {
  auto* card = new Card;
  QVBoxLayout* column = card->bodyLayout();
  column->setSpacing(6);
  for (const Kept& k : kept) {
    auto* row = new QWidget;
    auto* line = hbox(row, 8);
    line->addWidget(parts::symbolLabel(QStringLiteral("checkmark.circle.fill"), 14, theme::named(Named::green)), 0,
                    Qt::AlignTop);
    auto* name = parts::line(qs(k.name), weighted(TextStyle::callout, QFont::DemiBold));
    // The cap keeps a long name from taking the room of the reason beside it, which has the row's
    // stretch.
    name->setMaximumWidth(220);
    line->addWidget(name, 0, Qt::AlignTop);
    line->addWidget(parts::sentence(qs(k.why), theme::font(TextStyle::callout), theme::white(theme::kSecondary)), 1);
    column->addWidget(row);
  }
  return card;
}

}  // namespace

AdvisorView::AdvisorView(Store& store, QWidget* parent) : Screen(parent), store_(store) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  column->addWidget(new Header(Section::advisor, QStringLiteral("Analyse ta façon d'utiliser ton Mac pour "
                                                                "l'accélérer, sans t'enlever ce qui te sert.")));
  states_ = new QStackedWidget;
  // The pages are added in the order of the State enumerators: introduction 0, analysing 1, report
  // 2. refresh() uses the enum value as the page index, so changing one order without the other
  // would show the wrong page.
  states_->addWidget(new Introduction);
  states_->addWidget(analysing());
  reportScroll_ = transparentScrollArea();
  states_->addWidget(reportScroll_);
  column->addWidget(states_, 1);

  // The box does not carry out a proposal itself: it hands it to askProposal(), which asks for
  // confirmation before the store acts. The second callback opens the engine settings at the
  // widget it is given.
  box_ = new AssistantBox(
      store_, [this](const Proposal& p) { askProposal(p); },
      [this](QWidget* anchor) { openEngineSettings(store_, anchor); });
  column->addWidget(box_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  analyse_ = new BigButton(QStringLiteral("Analyser mon Mac"), cyan(), false, true, [this] { store_.runAdvisor(); });
  buttons->addWidget(analyse_);
  column->addLayout(buttons);

  // The folder removals ask first; the pending value is read by the action
  // before the closing of the dialog clears it.
  proposalConfirm_ = new ConfirmModifier(this, [this] {
    // Reads the value that askProposal() stored. The test keeps an empty optional from being
    // dereferenced.
    if (pendingProposal_) store_.perform(*pendingProposal_);
  });
  connect(proposalConfirm_, &ConfirmModifier::presentedChanged, this, [this](bool shown) {
    // Closing the dialog empties the slot whether the user agreed or not, so a later confirmation
    // cannot act on an older proposal.
    if (!shown) pendingProposal_.reset();
  });
  // The same pairing for advice. press() fills pendingAdvice_ only for a list of folders; stopping
  // a process and restarting carry their advice in their own callbacks.
  adviceConfirm_ = new ConfirmModifier(this, [this] {
    if (pendingAdvice_) store_.apply(*pendingAdvice_);
  });
  connect(adviceConfirm_, &ConfirmModifier::presentedChanged, this, [this](bool shown) {
    if (!shown) pendingAdvice_.reset();
  });

  // Qt calls slots in the order they were connected, so the new cards are in place before
  // refresh() brings the report page forward. A change of the busy flag leaves the report as it is
  // and needs no rebuild.
  connect(&store_, &Store::advisorChanged, this, &AdvisorView::rebuildReport);
  connect(&store_, &Store::advisorChanged, this, &AdvisorView::refresh);
  connect(&store_, &Store::advisingChanged, this, &AdvisorView::refresh);
  // The signals announce later changes only, so the report the store already holds has to be drawn
  // once by hand, in the same order.
  rebuildReport();
  refresh();
}

// A summary wins over the busy flag: with a report present and a new analysis running, the old
// report stays readable and the button alone shows the work. With an empty summary, advising gives
// the spinner page and otherwise the introduction, even if the report holds advice.
AdvisorView::State AdvisorView::stateFor(const AdvisorReport& report, bool advising) {
  if (!report.summary.empty()) return State::report;
  return advising ? State::analysing : State::introduction;
}

void AdvisorView::refresh() {
  state_ = stateFor(store_.advisor(), store_.advising());
  states_->setCurrentIndex(static_cast<int>(state_));
  analyse_->setTitle(store_.advisor().summary.empty() ? QStringLiteral("Analyser mon Mac")
                                                      : QStringLiteral("Analyser à nouveau"));
  analyse_->setBusy(store_.advising());
}

// Builds the whole content anew from the report rather than patching the old cards, then swaps it
// into the scroll area at the end. The buttons of the new rows are recorded on the way.
void AdvisorView::rebuildReport() {
  const AdvisorReport report = store_.advisor();
  // These pointers lead to buttons of the content about to be replaced, so they are dropped before
  // the new ones are added.
  adviceButtons_.clear();
  auto* content = new QWidget;
  content->setAttribute(Qt::WA_TranslucentBackground);
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 8, 0);
  stack->setSpacing(14);
  stack->addWidget(reportCard(report));
  if (!report.advice.empty()) {
    stack->addWidget(parts::line(QStringLiteral("À faire pour aller plus vite"), theme::font(TextStyle::headline)));
  }
  for (const Advice& advice : report.advice) {
    auto* card = new Card;
    auto* inner = new QWidget;
    auto* row = hbox(inner, 14);
    row->setAlignment(Qt::AlignTop);
    row->addWidget(new Dot(impactColor(advice.impact)), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(parts::sentence(qs(advice.title), theme::font(TextStyle::headline)));
    auto* impact = parts::line(qs(Advice::label(advice.impact)), weighted(TextStyle::caption2, QFont::Bold),
                               theme::white(theme::kSecondary));
    // The label's own size hint becomes its minimum width, so a long title gives way and the
    // impact word is not cut.
    impact->setMinimumWidth(impact->sizeHint().width());
    titleRow->addWidget(impact, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(parts::sentence(qs(advice.reason), theme::font(TextStyle::callout), theme::white(0.75)));
    row->addLayout(texts, 1);
    auto* side = new QVBoxLayout;
    side->setSpacing(6);
    side->setAlignment(Qt::AlignVCenter);
    AdviceButtons buttons;
    if (!std::holds_alternative<Advice::None>(advice.action)) {
      // QPushButton reads a single ampersand as a shortcut mark, so text coming from the report is
      // escaped first.
      buttons.action = new QPushButton(escapeMnemonic(qs(advice.actionLabel)));
      buttons.action->setStyleSheet(zGlassProminentButton(cyan()));
      buttons.action->setFont(theme::font(TextStyle::body));
      buttons.action->setFixedHeight(theme::controlHeight(theme::ControlSize::regular) + 4);
      buttons.action->setCursor(Qt::PointingHandCursor);
      // The lambda holds its own copy of the advice. The loop variable refers to the local report,
      // which is gone when this method returns, long before a click.
      connect(buttons.action, &QPushButton::clicked, this, [this, advice] { press(advice); });
      // Only the buttons that remove folders are tied to the busy look; other actions do not
      // compete with a running removal.
      if (std::holds_alternative<std::vector<SpaceEntry>>(advice.action)) RemovalBusy::attach(store_, buttons.action);
      side->addWidget(buttons.action, 0, Qt::AlignHCenter);
    }
    buttons.ignore = new QPushButton(QStringLiteral("Ignorer"));
    buttons.ignore->setFlat(true);
    buttons.ignore->setFont(theme::font(TextStyle::caption));
    // QColor::alpha() returns 0 to 255, a range that Qt style sheets accept for the fourth value
    // of rgba().
    buttons.ignore->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: rgba(255, 255, 255, %1); "
                       "padding: 2px 6px; }"
                       "QPushButton:hover { color: white; }")
            .arg(theme::legible(theme::white(theme::kSecondary)).alpha()));
    buttons.ignore->setToolTip(QStringLiteral("Je m'en souviendrai et ne te le reproposerai pas pendant 30 jours"));
    buttons.ignore->setCursor(Qt::PointingHandCursor);
    connect(buttons.ignore, &QPushButton::clicked, this, [this, advice] { ignore(advice); });
    side->addWidget(buttons.ignore, 0, Qt::AlignHCenter);
    row->addLayout(side);
    // One entry is added per advice, with or without an action button, so the index here matches
    // the index in report.advice.
    adviceButtons_.push_back(buttons);
    card->bodyLayout()->addWidget(inner);
    stack->addWidget(card);
  }
  if (!report.kept.empty()) {
    auto* heading = parts::line(QStringLiteral("On garde, ça te sert"), theme::font(TextStyle::headline));
    heading->setContentsMargins(0, 6, 0, 0);
    stack->addWidget(heading);
    stack->addWidget(keptCard(report.kept));
  }
  // Takes up the spare height, so a short report stays at the top of the scroll area.
  stack->addStretch(1);
  // The former content may hold the button being clicked: it goes later.
  if (QWidget* old = reportScroll_->takeWidget()) {
    old->hide();
    // takeWidget() gives up ownership of the former content, so it has to be deleted here.
    // deleteLater() waits until control is back in the event loop, after the click handler has
    // returned.
    old->deleteLater();
  }
  setScrollContent(reportScroll_, content);
  reportContent_ = content;
}

// Adds up the sizes and joins the paths with commas. Two folders of 3,000,000 and 2,000,000 bytes
// give a total of 5,000,000, shown once, followed by both paths. No advice, or an action that is
// not a list of folders, gives an empty string.
QString AdvisorView::deleteMessage(const std::optional<Advice>& advice) {
  if (!advice) return {};
  const auto* entries = std::get_if<std::vector<SpaceEntry>>(&advice->action);
  if (entries == nullptr) return {};
  std::int64_t total = 0;
  QStringList paths;
  for (const SpaceEntry& e : *entries) {
    total += e.size;
    paths << qs(Files::tilde(e.url));
  }
  // The parenthesis opened in the first pair of words is closed in the second pair, so both pairs
  // have to be edited together, in singular and plural.
  return counted(entries->size(), "dossier (", "dossiers (") + qs(Files::byteFormatter(total)) +
         agreeing(entries->size(), ") part à la Corbeille : ", ") partent à la Corbeille : ") + paths.join(QStringLiteral(", ")) + QStringLiteral(".");
}

// Without a proposal the fixed part of the sentence still comes back, unlike deleteMessage(),
// which returns an empty string. askProposal() stores the value first, so its text has the label.
QString AdvisorView::proposalMessage(const std::optional<Proposal>& proposal) {
  return (proposal ? qs(proposal->label()) : QString()) + QStringLiteral(" : le dossier part à la Corbeille.");
}

// Gives the open question, wherever it was asked, or null. press() and askProposal() use it as a
// lock. asked_ is a QPointer, so it turns null by itself once its message box is destroyed.
QMessageBox* AdvisorView::dialog() const {
  if (adviceConfirm_->dialog() != nullptr) return adviceConfirm_->dialog();
  if (proposalConfirm_->dialog() != nullptr) return proposalConfirm_->dialog();
  return asked_;
}

// The type held by the action decides the path: folders go through adviceConfirm_, a process
// through askStop(), a restart through askFirst(), and the rest reaches the store without a
// question.
void AdvisorView::press(const Advice& advice) {
  if (dialog() != nullptr) return;
  if (std::holds_alternative<std::vector<SpaceEntry>>(advice.action)) {
    // The order counts: the message is made from the pending value, and waitForRemovals() needs
    // the dialog that present() opens.
    pendingAdvice_ = advice;
    adviceConfirm_->present(deleteMessage(pendingAdvice_));
    waitForRemovals(adviceConfirm_);
    return;
  }
  // Quitting may lose unsaved work and a restart ends every application:
  // both ask first.
  if (const auto* process = std::get_if<monitor::ProcInfo>(&advice.action)) {
    // The callback takes its own copy of the advice, since the reference belongs to the caller and
    // the answer may come after this method has returned.
    asked_ = askStop(this, qs(process->name), [this, advice] { store_.apply(advice); });
    return;
  }
  if (std::holds_alternative<Advice::Restart>(advice.action)) {
    asked_ = askFirst(this, qs(advice.title), qs(advice.reason), QStringLiteral("Redémarrer"),
                      [this, advice] { store_.apply(advice); });
    return;
  }
  store_.apply(advice);
}

// No question is asked, and the row is not removed here: the cards change when rebuildReport()
// next runs.
void AdvisorView::ignore(const Advice& advice) { store_.dismiss(advice); }

void AdvisorView::askProposal(const Proposal& proposal) {
  if (dialog() != nullptr) return;
  // Stored before present(), because both the message and the confirming action read it from the
  // field.
  pendingProposal_ = proposal;
  proposalConfirm_->present(proposalMessage(pendingProposal_));
  waitForRemovals(proposalConfirm_);
}

void AdvisorView::waitForRemovals(ConfirmModifier* confirm) {
  // A removal started meanwhile (from the tray) would have the state object
  // refuse the confirmed one without a word: the confirming button waits
  // in the busy look, like the button that asked.
  QMessageBox* box = confirm->dialog();
  if (box == nullptr) return;
  for (QAbstractButton* button : box->buttons()) {
    // Buttons are chosen by role and not by label, so those with another role, such as a cancel
    // button, stay usable while a removal runs.
    if (box->buttonRole(button) == QMessageBox::DestructiveRole) RemovalBusy::attach(store_, button);
  }
}

// ---- Engine settings ----
// The engine settings popover (AISettingsView) opens here, anchored to the
// engine button: `AISettingsView(store, anchor)` then `popup()`.
void openEngineSettings(Store& store, QWidget* anchor) { (new AISettingsView(store, anchor))->popup(); }

}  // namespace ui
