/*
 * Lists the heaviest processes in a fixed set of rows and lets the user stop one after a
 * confirmation. Each processesChanged signal from the store, and each change of sort order, runs
 * refresh(), which picks the list with heaviest() and writes it into the existing rows. A row's
 * stop button sends the process it was pressed on to askStop(), which keeps a copy in pending_
 * until the dialog is finished. Because rows are reused while the user may be holding a button,
 * each row separates the process it shows, process_, from the one being clicked, pressed_.
 */
#include "ui/screens/ProcessesCard.hpp"

#include "apps/AppScanner.hpp"
#include "engine/Files.hpp"
#include "state/Store.hpp"
#include "ui/foundation/AppIcons.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/Layouts.hpp"
#include "ui/foundation/Opacity.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/SymbolWidgets.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/TextLines.hpp"
#include "ui/screens/AskFirst.hpp"

#include <QButtonGroup>
#include <QGraphicsOpacityEffect>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace ui {

using theme::TextStyle;

namespace {

constexpr int kPickerWidth = 200;

// The first rule matches the object name "picker" set in the card's constructor; under another
// name the group would lose its background. The button rules match by type and reach the segments
// as children of that widget.
QString segmentStyle() {
  return QStringLiteral(
      "QWidget#picker { background-color: rgba(255, 255, 255, 20); border-radius: 7px; }"
      "QPushButton { border: none; border-radius: 6px; color: rgba(255, 255, 255, 200); padding: 0 6px; }"
      "QPushButton:checked { background-color: rgba(255, 255, 255, 56); color: white; }");
}

}  // namespace

// ---- Rows ----

ProcessRow::ProcessRow(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  icon_ = new QLabel;
  icon_->setFixedSize(22, 22);
  icon_->setAlignment(Qt::AlignCenter);
  name_ = parts::line(QString(), theme::font(TextStyle::callout));
  fond_ = new QLabel(QStringLiteral("fond"));
  fond_->setFont(theme::font(TextStyle::caption2));
  setTextColor(fond_, theme::white(theme::kSecondary));
  cpu_ = new FigureLabel;
  cpu_->setFont(theme::font(TextStyle::callout));
  cpu_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Fixed widths here and for the memory figure keep the columns aligned from row to row; the name
  // takes the space left over.
  cpu_->setFixedWidth(52);
  memory_ = new FigureLabel;
  memory_->setFont(theme::font(TextStyle::callout));
  memory_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  memory_->setColor(theme::white(theme::kSecondary));
  memory_->setFixedWidth(76);
  stop_ = parts::symbolButton(QStringLiteral("xmark.circle.fill"), 16, theme::white(theme::kSecondary),
                              QStringLiteral("Arrêter"));
  row->addWidget(icon_);
  row->addWidget(name_, 1);
  row->addWidget(fond_);
  row->addWidget(cpu_);
  row->addWidget(memory_);
  row->addWidget(stop_);
  // The process is taken when the button goes down: a refresh between
  // the press and the release may put another process in this row.
  connect(stop_, &QPushButton::pressed, this, [this] { pressed_ = process_; });
  // Qt emits released before clicked, so clearing pressed_ directly would make the click act on
  // process_. Press on A, let a refresh bring B, release: clicked sends A, then the queued call
  // clears pressed_ and applies B's lock.
  connect(stop_, &QPushButton::released, this, [this] {
    // After clicked: the locked look of the row's new process waits for it.
    QMetaObject::invokeMethod(this, [this] {
      pressed_.reset();
      showLocked();
    }, Qt::QueuedConnection);
  });
  // The process now in the row stands in only when no press was recorded.
  connect(stop_, &QPushButton::clicked, this, [this] { emit stopPressed(pressed_.value_or(process_)); });
}

// Either condition is enough to unlock: a background task of the user's can be stopped, and so can
// an application that is not marked as the user's.
bool ProcessRow::locked(const monitor::ProcInfo& process) { return !process.mine && !process.app.has_value(); }

// The icon comparison must come before process_ is overwritten, since it sets the new process
// against the old one. An empty iconName_ means no icon was drawn yet, so the first call draws one
// even when neither process has an application.
void ProcessRow::set(const monitor::ProcInfo& process) {
  const bool sameIcon = process.app.has_value() == process_.app.has_value() &&
                        (!process.app || process.app->bundlePath == process_.app->bundlePath) && !iconName_.isEmpty();
  process_ = process;
  if (!sameIcon) {
    std::string iconFile;
    if (process.app && services().bundleIcon) iconFile = services().bundleIcon(process.app->bundlePath);
    // An application with no icon file, or with only the generic one, gets the same gear as a
    // background task.
    if (process.app && !iconFile.empty() && iconFile != IconCache::kGenericIcon) {
      iconName_ = QStringLiteral("app");
      QPointer<QLabel> icon = icon_;
      const std::string bundle = process.app->bundlePath;
      icon_->setPixmap(AppIcons::icon(bundle, 22, icon_, [icon, bundle] {
        if (icon) icon->setPixmap(AppIcons::icon(bundle, 22));
      }));
    } else {
      iconName_ = QStringLiteral("gearshape.2");
      parts::setSymbol(icon_, iconName_, 18, theme::white(theme::kSecondary));
    }
  }
  if (name_->text() != qs(process.name)) name_->setText(qs(process.name));
  fond_->setVisible(!process.app.has_value());

  char share[32];
  std::snprintf(share, sizeof share, "%.0f %%", process.cpu);
  cpu_->setText(QString::fromLatin1(share));
  // The colour follows the unrounded share: 80.4 reads "80 %" in orange, while 79.6 also reads "80
  // %" but stays white.
  cpuColor_ = process.cpu > 80 ? theme::named(Named::orange) : theme::white(0.85);
  cpu_->setColor(cpuColor_);
  // Capped before the cast, because an unsigned value above INT64_MAX would turn into a negative
  // size.
  memory_->setText(qs(Files::byteFormatter(static_cast<std::int64_t>(
      std::min<std::uint64_t>(process.memory, static_cast<std::uint64_t>(INT64_MAX))))));

  showLocked();
}

// Runs after each set() and again once a click is over. Testing pressed_ as well as isDown()
// covers the moment between the release and the queued reset, when the button is already up but
// its click is not finished.
void ProcessRow::showLocked() {
  // Never while the button is down: disabling it would lose the click.
  if (stop_->isDown() || pressed_) return;
  const bool isLocked = locked(process_);
  stop_->setEnabled(!isLocked);
  stop_->setToolTip(isLocked ? QStringLiteral("Processus système, protégé") : QStringLiteral("Arrêter"));
  auto* faint = qobject_cast<QGraphicsOpacityEffect*>(stop_->graphicsEffect());
  if (isLocked && faint == nullptr) {
    faint = new QGraphicsOpacityEffect(stop_);
    faint->setOpacity(0.2);
    stop_->setGraphicsEffect(faint);
  } else if (!isLocked && faint != nullptr) {
    // Qt deletes the installed effect when it is replaced by null, so the next lock has to create
    // a new one.
    stop_->setGraphicsEffect(nullptr);
  }
}

QString ProcessRow::iconName() const { return iconName_; }
QString ProcessRow::name() const { return name_->text(); }
// isHidden() tells whether the label itself was hidden, so the answer holds even while the card is
// not on screen; isVisible() would also depend on the parents.
bool ProcessRow::background() const { return !fond_->isHidden(); }
QString ProcessRow::cpuText() const { return cpu_->text(); }
QColor ProcessRow::cpuColor() const { return cpuColor_; }
QString ProcessRow::memoryText() const { return memory_->text(); }

// ---- Card ----

ProcessesCard::ProcessesCard(Store& store, QWidget* screen, QWidget* parent)
    : Card(parent), store_(store), screen_(screen) {
  QVBoxLayout* column = bodyLayout();
  column->setSpacing(10);

  auto* picker = new QWidget;
  picker->setObjectName(QStringLiteral("picker"));
  picker->setAttribute(Qt::WA_StyledBackground);
  picker->setStyleSheet(segmentStyle());
  picker->setFixedSize(kPickerWidth, theme::controlHeight(theme::ControlSize::regular));
  auto* segments = new QHBoxLayout(picker);
  segments->setContentsMargins(2, 2, 2, 2);
  segments->setSpacing(2);
  cpuSegment_ = new QPushButton(QStringLiteral("Processeur"));
  memorySegment_ = new QPushButton(QStringLiteral("Mémoire"));
  // A button group is exclusive by default: checking one segment unchecks the other.
  auto* group = new QButtonGroup(picker);
  for (QPushButton* b : {cpuSegment_, memorySegment_}) {
    b->setCheckable(true);
    b->setFont(theme::font(TextStyle::callout));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    b->setCursor(Qt::PointingHandCursor);
    group->addButton(b);
    segments->addWidget(b);
  }
  // Matches the initial sortByCPU_. setChecked() does not emit clicked, so the connections below
  // answer only to clicks.
  cpuSegment_->setChecked(true);
  connect(cpuSegment_, &QPushButton::clicked, this, [this] { setSortByCPU(true); });
  connect(memorySegment_, &QPushButton::clicked, this, [this] { setSortByCPU(false); });

  auto* title = parts::line(QStringLiteral("Ce qui consomme le plus"), theme::font(TextStyle::headline));
  header_ = new WrapRow(title, picker);
  column->addWidget(header_);
  column->addWidget(parts::sentence(QStringLiteral("Applis et tâches de fond, mis à jour toutes les 2 secondes."),
                                    theme::font(TextStyle::caption), theme::white(theme::kSecondary)));
  // The rows are made once and start hidden; refresh() decides how many show.
  for (std::size_t i = 0; i < kListed; ++i) {
    auto* row = new ProcessRow;
    row->hide();
    connect(row, &ProcessRow::stopPressed, this, &ProcessesCard::askStop);
    rows_.push_back(row);
    column->addWidget(row);
  }
  connect(&store_, &Store::processesChanged, this, &ProcessesCard::refresh);
  // Fills the card from what the store already holds, without waiting for the next signal.
  refresh();
}

// The own process is dropped before the cut, so it never uses up a place: eleven processes
// including it still give ten rows.
std::vector<monitor::ProcInfo> ProcessesCard::heaviest(const std::vector<monitor::ProcInfo>& processes, bool byCPU,
                                                       std::int32_t ownPid) {
  std::vector<monitor::ProcInfo> out;
  out.reserve(processes.size());
  for (const auto& p : processes) {
    if (p.id != ownPid) out.push_back(p);
  }
  std::stable_sort(out.begin(), out.end(), [byCPU](const monitor::ProcInfo& a, const monitor::ProcInfo& b) {
    return byCPU ? a.cpu > b.cpu : a.memory > b.memory;
  });
  if (out.size() > kListed) out.resize(kListed);
  return out;
}

// The segment is checked before the early return, so the picker agrees with the order even when
// nothing changes. A real change sorts the store's present list at once.
void ProcessesCard::setSortByCPU(bool byCPU) {
  (byCPU ? cpuSegment_ : memorySegment_)->setChecked(true);
  if (sortByCPU_ == byCPU) return;
  sortByCPU_ = byCPU;
  refresh();
}

// listed_ holds at most kListed entries and rows_ exactly that many, so the index stays in range.
std::vector<ProcessRow*> ProcessesCard::rows() const {
  std::vector<ProcessRow*> shown;
  for (std::size_t i = 0; i < listed_.size(); ++i) shown.push_back(rows_[i]);
  return shown;
}

// With four processes listed, rows 0 to 3 are filled and shown and rows 4 to 9 hidden. No row is
// destroyed, so a button being held survives the refresh.
void ProcessesCard::refresh() {
  listed_ = heaviest(store_.processes(), sortByCPU_, static_cast<std::int32_t>(QCoreApplication::applicationPid()));
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (i < listed_.size()) {
      rows_[i]->set(listed_[i]);
      rows_[i]->show();
    } else {
      rows_[i]->hide();
    }
  }
}

// Refuses locked processes itself, as it can be called without going through a row's button. While
// a dialog exists a further request is ignored, which keeps pending_ tied to the question on
// screen.
void ProcessesCard::askStop(const monitor::ProcInfo& process) {
  if (ProcessRow::locked(process) || dialog_) return;
  pending_ = process;
  // The ui:: prefix is needed, as the plain name would find this member function. The callback
  // reads pending_ and stops nothing once that has been cleared.
  dialog_ = ui::askStop(screen_, qs(process.name), [this] {
    if (pending_) store_.stopProcess(*pending_);
  });
  connect(dialog_, &QMessageBox::finished, this, [this] { pending_.reset(); });
}

}  // namespace ui
