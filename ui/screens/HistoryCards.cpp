#include "ui/screens/HistoryCards.hpp"

#include "platform/Text.hpp"
#include "ui/foundation/Layouts.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/Spinner.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace history {

QString reasonSymbol(const std::string& reason) {
  return reason == "uninstall" ? QStringLiteral("square.grid.2x2") : QStringLiteral("sparkles");
}

QString headLine(const CleanSession& session) {
  std::int64_t total = 0;
  for (const CleanedItem& item : session.items) total += item.size;
  return qs(session.title()) + QStringLiteral(" · ") + sizeText(total);
}

QString trashNote(const CleanSession& session) {
  std::size_t inTrash = 0;
  std::size_t back = 0;
  for (const CleanedItem& item : session.items) {
    if (item.restorable) {
      ++inTrash;
    } else if (item.putBack) {
      ++back;
    }
  }
  const QString putBack = QStringLiteral("remis en place");
  if (inTrash > 0) {
    QString note = QString::number(inTrash) + QStringLiteral(" encore dans la Corbeille");
    if (back > 0) note += QStringLiteral(" · ") + QString::number(back) + QLatin1Char(' ') + putBack;
    return note;
  }
  if (back == 0) return QStringLiteral("supprimé définitivement");
  if (back == session.items.size()) return putBack;
  const std::size_t rest = session.items.size() - back;
  return QString::number(back) + QLatin1Char(' ') + putBack + QStringLiteral(" · ") + QString::number(rest) +
         (rest >= 2 ? QStringLiteral(" supprimés définitivement") : QStringLiteral(" supprimé définitivement"));
}

QString countsLine(const CleanSession& session) {
  const std::size_t count = session.items.size();
  return qs(platform::text::frenchDate(session.date, "EEEE d MMMM y 'à' HH:mm")) + QStringLiteral(" · ") +
         QString::number(count) + QStringLiteral(" élément") + (count >= 2 ? QStringLiteral("s") : QString()) +
         QStringLiteral(" · ") + trashNote(session);
}

std::vector<CleanedItem> restorable(const CleanSession& session) {
  std::vector<CleanedItem> out;
  for (const CleanedItem& item : session.items) {
    if (item.restorable) out.push_back(item);
  }
  return out;
}

std::vector<CleanedItem> rowOrder(const CleanSession& session) {
  std::vector<CleanedItem> rows = session.items;
  std::stable_sort(rows.begin(), rows.end(), [](const CleanedItem& a, const CleanedItem& b) { return a.size > b.size; });
  return rows;
}

}  // namespace history

namespace {

constexpr int kRowHeight = 18;
constexpr int kRowSpacing = 8;
constexpr int kGap = 8;
const QString kRestore = QStringLiteral("Remettre");
const QString kDeleted = QStringLiteral("supprimé");
const QString kPutBack = QStringLiteral("remis en place");

QFont pathFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPixelSize(10);
  return f;
}
QFont captionFont() { return theme::font(theme::TextStyle::caption); }
QFont miniFont() { return theme::font(10, QFont::Medium); }

// The widest of the row's trailing parts, so sizes line up from row to row.
qreal actionWidth() {
  const qreal button = QFontMetricsF(miniFont()).horizontalAdvance(kRestore) + 16;
  const QFontMetricsF caption2(theme::font(theme::TextStyle::caption2));
  const qreal label = std::max(caption2.horizontalAdvance(kDeleted), caption2.horizontalAdvance(kPutBack));
  return std::max(button, label);
}

}  // namespace

// ---- Item rows ----

HistoryItemList::HistoryItemList(std::string sessionId, std::vector<CleanedItem> rows,
                                 const HistoryCardActions* actions, QWidget* parent)
    : RowList(kRowHeight, kRowSpacing, parent),
      sessionId_(std::move(sessionId)),
      rows_(std::move(rows)),
      actions_(actions) {
  setFont(pathFont());
  spinner_.setInterval(1000 / kSpinnerSteps);
  connect(&spinner_, &QTimer::timeout, this, [this] {
    spinnerStep_ = (spinnerStep_ + 1) % kSpinnerSteps;
    update();
  });
  rowsChanged();
}

void HistoryItemList::setRemovalBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy_ && !motion::reduced()) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
  update();
}

int HistoryItemList::rowCount() const { return static_cast<int>(rows_.size()); }

HistoryItemList::Geometry HistoryItemList::geometry(int row, const QRect& rect) const {
  Geometry g;
  const qreal top = rect.top();
  const qreal h = rect.height();
  const qreal actionW = actionWidth();
  g.action = QRectF(rect.right() + 1 - actionW, top, actionW, h);
  const qreal sizeW = QFontMetricsF(captionFont()).horizontalAdvance(sizeText(item(row).size)) + 1;
  g.size = QRectF(g.action.left() - kGap - sizeW, top, sizeW, h);
  g.path = QRectF(rect.left(), top, std::max<qreal>(g.size.left() - 12 - rect.left(), 0), h);
  return g;
}

QRect HistoryItemList::restoreRect(int row) const {
  if (!item(row).restorable) return {};
  const Geometry g = geometry(row, QRect(0, 0, width(), kRowHeight));
  const qreal w = QFontMetricsF(miniFont()).horizontalAdvance(kRestore) + 16;
  return QRectF(g.action.right() - w, g.action.center().y() - 8, w, 16).toAlignedRect();
}

QString HistoryItemList::stateText(int row) const {
  const CleanedItem& it = item(row);
  if (it.restorable) return {};
  return it.putBack ? kPutBack : kDeleted;
}

QString HistoryItemList::shownPath(int row) const {
  const Geometry g = geometry(row, QRect(0, 0, width(), kRowHeight));
  return QFontMetricsF(font()).elidedText(qs(item(row).path), Qt::ElideMiddle, g.path.width());
}

void HistoryItemList::paintRow(QPainter& p, const QRect& rect, int row, bool hovered) {
  const CleanedItem& it = item(row);
  const Geometry g = geometry(row, rect);
  p.setFont(font());
  p.setPen(Qt::white);
  p.drawText(g.path, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             QFontMetricsF(font()).elidedText(qs(it.path), Qt::ElideMiddle, g.path.width()));
  p.setFont(captionFont());
  p.setPen(theme::white(theme::kSecondary));
  p.drawText(g.size, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, sizeText(it.size));
  if (it.restorable && busy_) {
    // Disabled: the face faded, the spinner in place of the word.
    const QRect button = restoreRect(row).translated(0, rect.top());
    p.save();
    p.setOpacity(0.5);
    rows::paintGlassButton(p, button, miniFont(), QString(), false);
    p.restore();
    drawSpinner(p, QRectF(button).center(), 6, spinnerStep_);
  } else if (it.restorable) {
    const QRect button = restoreRect(row).translated(0, rect.top());
    rows::paintGlassButton(p, button, miniFont(), kRestore, hovered && button.contains(hoverPoint()));
  } else {
    p.setFont(theme::font(theme::TextStyle::caption2));
    p.setPen(theme::white(theme::kSecondary));
    p.drawText(g.action, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, stateText(row));
  }
}

std::vector<RowPart> HistoryItemList::partsOf(int row) const {
  if (!item(row).restorable) return {};
  return {{restoreRect(row), GlassShape::rounded(5)}};
}

void HistoryItemList::clickRow(int row, QPoint inRow) {
  const CleanedItem& it = item(row);
  if (busy_) return;
  if (it.restorable && restoreRect(row).contains(inRow) && actions_->restore) actions_->restore(sessionId_, {it});
}

// ---- Session card ----

SessionCard::SessionCard(const CleanSession& session, bool open, const HistoryCardActions* actions, QWidget* parent)
    : Card(parent), session_(session), actions_(actions), symbol_(history::reasonSymbol(session.reason)) {
  bodyLayout()->setSpacing(8);
  auto* header = new QWidget(body());
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* icon = new QLabel(header);
  icon->setFixedWidth(22);
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(symbols::pixmap(symbol_, 16, theme::named(Named::mint), devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignVCenter);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  head_ = new ElidedLabel(history::headLine(session_), Qt::ElideRight, header);
  head_->setFont(theme::font(theme::TextStyle::headline));
  setTextColor(head_, Qt::white);
  counts_ = new ElidedLabel(history::countsLine(session_), Qt::ElideRight, header);
  counts_->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(counts_, theme::white(theme::kSecondary));
  text->addWidget(head_);
  text->addWidget(counts_);
  row->addLayout(text, 1);
  if (!history::restorable(session_).empty()) {
    restoreAll_ = new QPushButton(QStringLiteral("Tout remettre en place"), header);
    restoreAll_->setObjectName(QStringLiteral("restoreAll"));
    restoreAll_->setCursor(Qt::PointingHandCursor);
    connect(restoreAll_, &QPushButton::clicked, this, [this] {
      if (actions_->restore) actions_->restore(session_.id, history::restorable(session_));
    });
    row->addWidget(restoreAll_, 0, Qt::AlignVCenter);
  }
  fold_ = new SymbolButton(QStringLiteral("chevron.down"), 14, theme::white(theme::kSecondary), header);
  fold_->setObjectName(QStringLiteral("sessionFold"));
  connect(fold_, &QAbstractButton::clicked, this, [this] {
    if (actions_->fold) actions_->fold(session_.id);
  });
  row->addWidget(fold_, 0, Qt::AlignVCenter);
  bodyLayout()->addWidget(header);
  setOpen(open);
}

QString SessionCard::headText() const { return head_->text(); }

QString SessionCard::countsText() const { return counts_->text(); }

void SessionCard::setOpen(bool open) {
  open_ = open;
  fold_->setSymbol(open ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
  if (open && list_ == nullptr) {
    divider_ = divider(body(), 0.3 * 0.45);
    list_ = new HistoryItemList(session_.id, history::rowOrder(session_), actions_, body());
    list_->setRemovalBusy(busy_);
    bodyLayout()->addWidget(divider_);
    bodyLayout()->addWidget(list_);
  }
  if (list_ != nullptr) {
    divider_->setVisible(open);
    list_->setVisible(open);
  }
}

void SessionCard::setRemovalBusy(bool busy) {
  busy_ = busy;
  if (list_ != nullptr) list_->setRemovalBusy(busy);
}

// ---- Trash card ----

HistoryTrashCard::HistoryTrashCard(std::function<void()> empty, QWidget* parent) : Card(parent) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  auto* icon = new QLabel(body());
  icon->setPixmap(symbols::pixmap(QStringLiteral("trash.fill"), 20, theme::named(Named::mint), devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignVCenter);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  title_ = new ElidedLabel(QString(), Qt::ElideRight, body());
  title_->setFont(theme::font(theme::TextStyle::headline));
  setTextColor(title_, Qt::white);
  auto* detail = new WrapLabel(QStringLiteral("L'espace n'est récupéré qu'une fois la Corbeille vidée. Vérifie d'abord "
                                              "que tout va bien, tu peux encore tout remettre en place."),
                               body());
  detail->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(detail, theme::white(0.7));
  text->addWidget(title_);
  text->addWidget(detail);
  row->addLayout(text, 1);
  empty_ = new QPushButton(QStringLiteral("Vider la Corbeille…"), body());
  empty_->setObjectName(QStringLiteral("emptyTrash"));
  empty_->setFont(theme::font(theme::TextStyle::headline));
  empty_->setStyleSheet(zGlassProminentButton(theme::named(Named::mint)));
  empty_->setCursor(Qt::PointingHandCursor);
  connect(empty_, &QPushButton::clicked, this, [empty = std::move(empty)] {
    if (empty) empty();
  });
  row->addWidget(empty_, 0, Qt::AlignVCenter);
  bodyLayout()->addLayout(row);
}

void HistoryTrashCard::setSize(std::int64_t bytes) {
  title_->setText(sizeText(bytes) + QStringLiteral(" attendent dans la Corbeille"));
}

QString HistoryTrashCard::titleText() const { return title_->text(); }

}  // namespace ui
