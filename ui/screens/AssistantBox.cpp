/*
 * Draws the question bar and the answer card and keeps them in step with the Store. Typed text
 * leaves through Store::ask; what follows comes back as Store signals, which make the refresh
 * methods reread the current state and redraw their own part. The constructor builds the widgets,
 * then connects the signals, then calls the four refresh methods once, because they touch those
 * widgets and the signals only report later changes. A clicked proposal goes either to the
 * caller's askRemoval callback or to Store::perform.
 */
#include "ui/screens/AssistantBox.hpp"

#include "state/Store.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Opacity.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/foundation/ScrollAreas.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Spinner.hpp"
#include "ui/foundation/SymbolWidgets.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/TextLines.hpp"
#include "ui/foundation/Theme.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

using theme::TextStyle;

namespace {

// Caps the rows built, not the count on the toggle: with 13 exchanges the toggle says 12 and 10
// rows are listed.
constexpr std::size_t kEarlierListed = 10;
// The earlier exchanges scroll in a box of this height.
constexpr int kEarlierHeight = 150;

QColor cyan() { return theme::named(Named::cyan); }

QFont bold(TextStyle style) {
  QFont f = theme::font(style);
  f.setWeight(QFont::Bold);
  return f;
}

}  // namespace

QuestionField::QuestionField(const QString& placeholder, QWidget* parent) : QLineEdit(parent), full_(placeholder) {
  setFrame(false);
  setPlaceholderText(placeholder);
  setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: white; }"));
  setFont(theme::font(TextStyle::body));
  setMinimumWidth(40);
}

// Cuts from full_ and not from the placeholder on show, which may already be shortened; otherwise
// widening the field could not bring the words back. At 200 pixels wide, the text gets 192.
void QuestionField::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  const int room = std::max(0, width() - 8);
  setPlaceholderText(fontMetrics().elidedText(full_, Qt::ElideRight, room));
}

AssistantBox::AssistantBox(Store& store, std::function<void(const Proposal&)> askRemoval,
                           std::function<void(QWidget*)> openEngineSettings, QWidget* parent)
    : QWidget(parent),
      store_(store),
      askRemoval_(std::move(askRemoval)),
      openEngineSettings_(std::move(openEngineSettings)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);

  // The answer card.
  auto* inner = new QWidget;
  inner->setAttribute(Qt::WA_TranslucentBackground);
  auto* lines = new QVBoxLayout(inner);
  lines->setContentsMargins(14, 14, 14, 14);
  lines->setSpacing(4);
  question_ = parts::sentence(QString(), bold(TextStyle::callout));
  answer_ = parts::sentence(QString(), theme::font(TextStyle::callout), theme::white(0.85));
  answer_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  answer_->setCursor(Qt::IBeamCursor);
  lines->addWidget(question_);
  lines->addWidget(answer_);
  proposalRow_ = new QWidget;
  auto* buttons = new QHBoxLayout(proposalRow_);
  buttons->setContentsMargins(0, 4, 0, 0);
  // refreshProposals inserts its buttons before this stretch, which keeps them packed to the left.
  buttons->addStretch(1);
  lines->addWidget(proposalRow_);
  earlierToggle_ = new QToolButton;
  earlierToggle_->setCheckable(true);
  earlierToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  earlierToggle_->setFont(theme::font(TextStyle::caption));
  earlierToggle_->setStyleSheet(
      QStringLiteral("QToolButton { border: none; background: transparent; color: %1; padding: 2px 0; }").arg(cyan().name()));
  earlierToggle_->setIconSize(QSize(10, 10));
  earlierToggle_->setCursor(Qt::PointingHandCursor);
  lines->addWidget(earlierToggle_, 0, Qt::AlignLeft);
  earlier_ = new QWidget;
  auto* earlierColumn = new QVBoxLayout(earlier_);
  earlierColumn->setContentsMargins(0, 0, 0, 0);
  earlierColumn->setSpacing(6);
  auto* earlierScroll = transparentScrollArea(earlier_);
  earlierScroll->setFixedHeight(kEarlierHeight);
  // Starts hidden to match the unchecked toggle; the handler below shows it later.
  earlierScroll->hide();
  lines->addWidget(earlierScroll);
  connect(earlierToggle_, &QToolButton::toggled, this, [this, earlierScroll](bool open) {
    earlierScroll->setVisible(open);
    earlierToggle_->setIcon(QIcon(symbols::pixmap(open ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"),
                                                 10, cyan(), 2.0)));
  });
  card_ = new GlassSurface(inner, ZGlass::regular(theme::faded(cyan(), 0.12)), GlassShape::rounded(18));
  column->addWidget(card_);

  // The question bar.
  auto* bar = new QWidget;
  bar->setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(10);
  row->addWidget(parts::symbolLabel(QStringLiteral("sparkles"), 18, cyan()));
  field_ = new QuestionField(
      QStringLiteral("Pose une question : « Pourquoi mon Mac rame ? », « Je peux supprimer quoi ? »…"));
  row->addWidget(field_, 1);
  spinner_ = new Spinner(16);
  row->addWidget(spinner_);
  engine_ = parts::symbolButton(QStringLiteral("sparkles"), 16, theme::white(theme::kSecondary),
                                QStringLiteral("Choisir l'IA"));
  row->addWidget(engine_);
  send_ = parts::symbolButton(QStringLiteral("arrow.up.circle.fill"), 22, cyan(), QString());
  row->addWidget(send_);
  column->addWidget(new GlassSurface(bar, ZGlass::regular(std::nullopt, true), GlassShape::capsule()));

  connect(field_, &QLineEdit::textChanged, this, &AssistantBox::refreshBar);
  connect(field_, &QLineEdit::returnPressed, this, &AssistantBox::send);
  connect(send_, &QPushButton::clicked, this, &AssistantBox::send);
  connect(engine_, &QPushButton::clicked, this, [this] {
    if (openEngineSettings_) openEngineSettings_(engine_);
  });
  connect(&store_, &Store::memoryChanged, this, &AssistantBox::refreshExchanges);
  connect(&store_, &Store::proposalsChanged, this, &AssistantBox::refreshProposals);
  // An engine change in the settings empties the proposals: read it again.
  connect(&store_, &Store::proposalsChanged, this, &AssistantBox::refreshEngine);
  connect(&store_, &Store::askingChanged, this, &AssistantBox::refreshBar);
  refreshExchanges();
  refreshProposals();
  refreshBar();
  refreshEngine();
}

QString AssistantBox::engineSymbol(AIEngineKind engine) {
  switch (engine) {
    case AIEngineKind::zelvan: return QStringLiteral("sparkles");
    case AIEngineKind::apple: return QStringLiteral("apple.logo");
    case AIEngineKind::openrouter: return QStringLiteral("cloud");
  }
  // Reached only by a value outside the enumerators. With no default case, a compiler can warn
  // when a new engine has no symbol.
  return QStringLiteral("sparkles");
}

QWidget* AssistantBox::answerCard() const { return card_; }

// The text is read before the clear, which would otherwise leave an empty question. Clearing typed
// text also emits textChanged, so refreshBar has disabled the send button before ask runs.
void AssistantBox::send() {
  const QString text = field_->text();
  field_->clear();
  store_.ask(text.toStdString());
}

// Falls back to the apple engine when no assistantEngine service is set. The symbol's name is kept
// beside the icon because it cannot be read back from the drawn pixmap.
void AssistantBox::refreshEngine() {
  const AIEngineKind engine = services().assistantEngine ? services().assistantEngine() : AIEngineKind::apple;
  engineSymbol_ = engineSymbol(engine);
  engine_->setIcon(QIcon(symbols::pixmap(engineSymbol_, 16, theme::white(theme::kSecondary), 2.0)));
}

// Sending needs some text and no question in progress, so both textChanged and askingChanged lead
// here. Only an empty string counts as no text: a single space enables the button.
void AssistantBox::refreshBar() {
  spinner_->setVisible(store_.asking());
  send_->setEnabled(!field_->text().isEmpty() && !store_.asking());
  // Qt deletes the effect installed before, so making a new one on each call does not pile them
  // up, and an enabled button is drawn at full strength.
  send_->setGraphicsEffect(nullptr);
  if (!send_->isEnabled()) {
    auto* faint = new QGraphicsOpacityEffect(send_);
    faint->setOpacity(0.35);
    send_->setGraphicsEffect(faint);
  }
}

// The last exchange goes into the two fixed labels and the ones before it become new rows. The old
// rows are cleared even when the memory is empty; the return after that keeps back() and size() -
// 1 from running on an empty list.
void AssistantBox::refreshExchanges() {
  const auto& all = store_.memory().questions;
  card_->setVisible(!all.empty());
  for (QWidget* child : earlier_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Deletion waits for the event loop, so old rows remain children for a while. Hiding them
    // takes them out of the layout's space at once and lets earlierQuestions skip them.
    child->hide();
    child->deleteLater();
  }
  if (all.empty()) return;
  question_->setText(qs(all.back().question));
  answer_->setText(qs(all.back().answer));
  const std::size_t earlierCount = all.size() - 1;
  earlierToggle_->setVisible(earlierCount > 0);
  earlierToggle_->setText(QStringLiteral("%1 questions précédentes").arg(earlierCount));
  // toggled does not fire before the first change, so the closed arrow is set here; an open toggle
  // already got its icon from the handler.
  if (!earlierToggle_->isChecked()) {
    earlierToggle_->setIcon(QIcon(symbols::pixmap(QStringLiteral("chevron.down"), 10, cyan(), 2.0)));
  }
  std::size_t listed = 0;
  // Starts one past the newest exchange, which the card already shows, and walks back. With A, B
  // and C asked in that order, C is on top and the rows are B, then A.
  for (auto it = all.rbegin() + 1; it != all.rend() && listed < kEarlierListed; ++it, ++listed) {
    auto* exchange = new QWidget;
    auto* texts = new QVBoxLayout(exchange);
    texts->setContentsMargins(0, 3, 0, 3);
    texts->setSpacing(2);
    auto* q = parts::sentence(qs(it->question), bold(TextStyle::caption));
    q->setObjectName(QStringLiteral("earlierQuestion"));
    texts->addWidget(q);
    texts->addWidget(parts::sentence(qs(it->answer), theme::font(TextStyle::caption), theme::white(theme::kSecondary)));
    earlier_->layout()->addWidget(exchange);
  }
}

// Finds labels by the object name set in refreshExchanges and drops those whose row is hidden and
// awaiting deletion. The nesting must stay label, row, earlier_: a widget added in between would
// fail the parent test.
std::vector<QLabel*> AssistantBox::earlierQuestions() const {
  std::vector<QLabel*> out;
  for (QLabel* l : earlier_->findChildren<QLabel*>(QStringLiteral("earlierQuestion"))) {
    if (!l->parentWidget()->isHidden() && l->parentWidget()->parentWidget() == earlier_) out.push_back(l);
  }
  return out;
}

void AssistantBox::refreshProposals() {
  for (QPushButton* b : proposals_) {
    // A click may lead back here while its button is still emitting, so the button is hidden now
    // and destroyed later.
    b->hide();
    b->deleteLater();
  }
  proposals_.clear();
  const ProposalList list = store_.proposals();
  proposalRow_->setVisible(!list.empty());
  auto* row = static_cast<QHBoxLayout*>(proposalRow_->layout());
  int at = 0;
  for (const Proposal& proposal : list) {
    auto* button = new QPushButton(escapeMnemonic(qs(proposal.label())));
    button->setStyleSheet(zGlassProminentButton(cyan()));
    button->setFont(theme::font(TextStyle::callout));
    button->setFixedHeight(theme::controlHeight(theme::ControlSize::small) + 2);
    button->setCursor(Qt::PointingHandCursor);
    // The proposal is captured by copy, since the local list is gone when the click comes.
    // Deleting a folder is not performed here: it goes to askRemoval_, and nothing happens if that
    // callback is empty.
    connect(button, &QPushButton::clicked, this, [this, proposal] {
      if (std::holds_alternative<Proposal::DeleteFolder>(proposal.action)) {
        if (askRemoval_) askRemoval_(proposal);
      } else {
        store_.perform(proposal);
      }
    });
    if (!std::holds_alternative<Proposal::Open>(proposal.action)) RemovalBusy::attach(store_, button);
    // Counting from 0 keeps the list's order and puts the new buttons ahead of the stretch and of
    // old ones still awaiting deletion.
    row->insertWidget(at++, button);
    proposals_.push_back(button);
  }
}

}  // namespace ui
