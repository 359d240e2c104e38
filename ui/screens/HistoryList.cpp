/*
 * Draws the past cleanings as painted cards in a scrolling list, with no widget per card or item.
 * The list holds the sessions, their fold state and their cached texts, while the row class works
 * out rectangles from them and uses the same ones for painting, for clicks and for the positions
 * the list reports. Clicks come back to the list, which calls the screen's actions; setSessions
 * folds everything, so setOpen has to follow it. The store's removal state disables the restore
 * buttons and drives one spinner step shared by all cards.
 */
#include "ui/screens/HistoryList.hpp"

#include "state/Store.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/foundation/RowList.hpp"
#include "ui/foundation/ScrollAreas.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/Spinner.hpp"
#include "ui/foundation/Theme.hpp"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

#include <algorithm>

namespace ui {
namespace {

// A card: 18 of padding, its head, and when unfolded a divider and the
// items, 8 apart; cards 10 apart.
constexpr int kPad = 18;
constexpr int kGap = 8;
constexpr int kCardSpacing = 10;
constexpr int kIcon = 22;
constexpr int kIconHeight = 16;
constexpr int kIconSymbol = 16;
constexpr int kFoldSymbol = 14;
// The symbol plus 8 across and 6 down, which makes the area that takes the click larger than the
// chevron: 22 by 20.
constexpr int kFoldWidth = kFoldSymbol + 8;
constexpr int kFoldHeight = kFoldSymbol + 6;
constexpr int kTextGap = 2;
// An item: its path, its size and its button or state, on one line.
constexpr int kItemHeight = 18;
constexpr int kItemSpacing = 8;
constexpr int kItemGap = 8;

const QString kRestoreAll = QStringLiteral("Tout remettre en place");
const QString kRestore = QStringLiteral("Remettre");
const QString kDeleted = QStringLiteral("supprimé");
const QString kPutBack = QStringLiteral("remis en place");

QFont headlineFont() { return theme::font(theme::TextStyle::headline); }
QFont captionFont() { return theme::font(theme::TextStyle::caption); }
QFont caption2Font() { return theme::font(theme::TextStyle::caption2); }
QFont miniFont() { return theme::font(10, QFont::Medium); }
QFont pathFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPixelSize(10);
  return f;
}

int textHeight() { return QFontMetrics(headlineFont()).height() + kTextGap + QFontMetrics(captionFont()).height(); }

// The spacing lies between items and not after the last: 3 items take 3 * 26 - 8 = 70. Zero is
// handled apart, as the formula would give -8.
int itemsHeight(std::size_t n) {
  return n == 0 ? 0 : static_cast<int>(n) * (kItemHeight + kItemSpacing) - kItemSpacing;
}

// The widest of an item's trailing parts, so sizes line up from row to row.
qreal actionWidth() {
  // The 16 is the room around the word, and itemGeometry adds the same amount. Change both
  // together, or the button would no longer fit the column reserved for it.
  const qreal button = QFontMetricsF(miniFont()).horizontalAdvance(kRestore) + 16;
  const QFontMetricsF caption2(caption2Font());
  const qreal label = std::max(caption2.horizontalAdvance(kDeleted), caption2.horizontalAdvance(kPutBack));
  return std::max(button, label);
}

// The width of an item line on a card of `width`.
int itemPathWidth(int width) { return std::max(0, width - 2 * kPad); }

// Where the pieces of a card's head lie, in the card.
struct Head {
  int height = 0;
  QRect icon, head, counts, restoreAll, fold;
};

// Where the pieces of an item lie, in its row.
struct ItemGeometry {
  QRectF path, size, action;
  QRect button;
};

// Laid out from the right: the action column, then the size, then the path in what remains. The
// button stays an empty rectangle for an item that cannot be restored, and the painting and click
// code depend on that.
ItemGeometry itemGeometry(const CleanedItem& item, const QRect& row) {
  ItemGeometry g;
  const qreal top = row.top();
  const qreal h = row.height();
  const qreal actionW = actionWidth();
  // QRect::right() is the last pixel inside the rectangle, one less than left plus width, hence
  // the + 1.
  g.action = QRectF(row.right() + 1 - actionW, top, actionW, h);
  const qreal sizeW = QFontMetricsF(captionFont()).horizontalAdvance(sizeText(item.size)) + 1;
  g.size = QRectF(g.action.left() - kItemGap - sizeW, top, sizeW, h);
  // A size and action wider than the row leave the path a width of zero instead of a negative one.
  g.path = QRectF(row.left(), top, std::max<qreal>(g.size.left() - 12 - row.left(), 0), h);
  if (item.restorable) {
    const qreal w = QFontMetricsF(miniFont()).horizontalAdvance(kRestore) + 16;
    g.button = QRectF(g.action.right() - w, g.action.center().y() - 8, w, 16).toAlignedRect();
  }
  return g;
}

}  // namespace

// ---- The cards ----

class SessionRows : public RowList {
 public:
  // The list passes itself while its own members are not built yet, so the pointer may be stored
  // here but not used.
  explicit SessionRows(HistoryList* list) : RowList(0, kCardSpacing), list_(list) {}

  int rowCount() const override { return static_cast<int>(list_->count()); }

  // For a head of 40, a folded card is 36 + 40 = 76 high. Unfolded with 3 items it adds 17 for the
  // divider and its gaps and 70 for the items, 163 in all. These sums must agree with itemRect, or
  // items would run past the card.
  int heightOf(int row) const override {
    const auto i = static_cast<std::size_t>(row);
    int h = 2 * kPad + head(i, width()).height;
    if (list_->isOpen(i)) h += kGap + 1 + kGap + itemsHeight(list_->itemCount(i));
    return h;
  }

  // Places the head from right to left: the chevron, the restore button if there is one, then the
  // texts in the rest. At width 600 with a button of 150, the chevron starts at 560, the button at
  // 402, and the texts run from 48 for 346. The widths come from the list because the button grows
  // during a removal.
  Head head(std::size_t i, int width) const {
    Head g;
    const int buttonWidth = list_->restoreAllWidth(i);
    const int buttonHeight = list_->face_->sizeHint().height();
    const bool restoreAll = list_->hasRestoreAll(i);
    // The tallest piece sets the height and the others are centred in it. The button counts only
    // when the card has one.
    g.height = std::max({textHeight(), kFoldHeight, kIconHeight, restoreAll ? buttonHeight : 0});
    const int right = width - kPad;
    g.fold = QRect(right - kFoldWidth, kPad + (g.height - kFoldHeight) / 2, kFoldWidth, kFoldHeight);
    int textRight = g.fold.left() - kGap;
    if (restoreAll) {
      g.restoreAll = QRect(g.fold.left() - kGap - buttonWidth, kPad + (g.height - buttonHeight) / 2, buttonWidth,
                           buttonHeight);
      textRight = g.restoreAll.left() - kGap;
    }
    g.icon = QRect(kPad, kPad + (g.height - kIconHeight) / 2, kIcon, kIconHeight);
    const int left = kPad + kIcon + kGap;
    const int headHeight = QFontMetrics(headlineFont()).height();
    const int textTop = kPad + (g.height - textHeight()) / 2;
    g.head = QRect(left, textTop, std::max(0, textRight - left), headHeight);
    g.counts = QRect(left, textTop + headHeight + kTextGap, g.head.width(), QFontMetrics(captionFont()).height());
    return g;
  }

  // Item `r` of card `i`, in the card.
  QRect itemRect(std::size_t i, std::size_t r, int width) const {
    // Starts under the padding, the head, a gap, the one-pixel divider and another gap. With a
    // head of 40, the first item is at 75 and the second at 101.
    const int top = kPad + head(i, width).height + kGap + 1 + kGap + static_cast<int>(r) * (kItemHeight + kItemSpacing);
    return {kPad, top, width - 2 * kPad, kItemHeight};
  }

  // Lists the rectangles that act as buttons on a card, in the card's coordinates. They come from
  // the same geometry as the painting, so both move together when a button widens or a card
  // unfolds.
  std::vector<RowPart> partsOf(int row) const override {
    const auto i = static_cast<std::size_t>(row);
    const Head g = head(i, width());
    std::vector<RowPart> parts;
    if (!g.restoreAll.isEmpty()) parts.push_back({g.restoreAll, GlassShape::rounded(7)});
    parts.push_back({g.fold, GlassShape::rounded(7)});
    if (list_->isOpen(i)) {
      for (std::size_t r = 0; r < list_->itemCount(i); ++r) {
        const QRect button = itemGeometry(list_->item(i, r), itemRect(i, r, width())).button;
        if (!button.isEmpty()) parts.push_back({button, GlassShape::rounded(5)});
      }
    }
    return parts;
  }

  // The point is relative to the card, as are the rectangles it is tested against. Buttons are
  // found here even during a removal; the list's methods then refuse the restores, while folding
  // stays possible.
  void clickRow(int row, QPoint inRow) override {
    const auto i = static_cast<std::size_t>(row);
    const Head g = head(i, width());
    if (g.restoreAll.contains(inRow)) {
      list_->restoreAll(i);
    } else if (g.fold.contains(inRow)) {
      list_->fold(i);
    } else if (list_->isOpen(i)) {
      for (std::size_t r = 0; r < list_->itemCount(i); ++r) {
        if (itemGeometry(list_->item(i, r), itemRect(i, r, width())).button.contains(inRow)) {
          list_->restoreItem(i, r);
          // Leaves at once, since the action may have replaced the sessions this loop reads.
          return;
        }
      }
    }
  }

 protected:
  void paintRow(QPainter& p, const QRect& rect, int row, bool hovered) override {
    const auto i = static_cast<std::size_t>(row);
    const GlassShape shape = GlassShape::rounded(22);
    // Only the part of the card being painted (an unfolded card may be
    // taller than the list); the card's rim stays inside the card, as on a
    // card of its own.
    const QRect shownPart = rect & paintArea();
    p.setClipRect(shownPart, Qt::IntersectClip);
    rows::paintGlass(p, this, QRectF(rect), shape);
    // The card's content is kept as a picture while it shows the same thing
    // (scrolling shapes no text); the card under the pointer is drawn as it
    // is.
    if (hovered) {
      paintContent(p, i, rect, shownPart, hoverPoint());
    } else {
      // The picture is painted with the whole card as its area, not just the visible part, because
      // it is used again after scrolling. It has no pointer position, so no button is drawn as
      // hovered in it.
      kept_.draw(p, rect, contentKey(i),
                 [this, i](QPainter& q, const QRect& r) { paintContent(q, i, r, r, QPoint(-1, -1)); });
    }
    glass::paintRim(p, QRectF(rect), shape);
  }

 private:
  // Everything a card's content shows but its size.
  QString contentKey(std::size_t i) const {
    // Whatever changes the look of the content has to be part of this key; a new state left out of
    // it would keep showing the old picture.
    const CleanSession& session = list_->session(i);
    QString key = QString::fromStdString(session.id) + QLatin1Char('\n') + list_->headText(i) + QLatin1Char('\n') +
                  list_->countsText(i);
    // The spinner step counts only while busy. Idle cards thus keep the same key, and busy ones
    // get a new picture at each step.
    key += QStringLiteral("\n%1 %2 %3 ").arg(int(list_->isOpen(i))).arg(int(list_->busy())).arg(list_->busy() ? list_->spinnerStep_ : 0);
    if (list_->hasRestoreAll(i)) key += list_->restoreAllText(i);
    if (list_->isOpen(i)) {
      for (const CleanedItem& item : session.items) {
        key += QStringLiteral("\n%1%2 %3 ").arg(int(item.restorable)).arg(int(item.putBack)).arg(item.size) +
               QString::fromStdString(item.path);
      }
    }
    return key;
  }

  // Card `i`'s content at `rect`: its head, and its items when unfolded
  // (those inside `area`); `hover` is where the pointer is.
  void paintContent(QPainter& p, std::size_t i, const QRect& rect, const QRect& area, QPoint hover) {
    // From here on everything is in card coordinates, so the pointer and the area to paint are
    // shifted by the same amount.
    p.translate(rect.topLeft());
    hover -= rect.topLeft();
    const QRect inCard = area.translated(-rect.topLeft());
    const Head g = head(i, rect.width());
    // Elided for the width the button leaves in this state, and cached until that width changes.
    const HistoryList::Shown& shown = list_->shownAt(i, g.head.width(), itemPathWidth(rect.width()));
    rows::paintSymbol(p, QRectF(g.icon), list_->symbol(i), kIconSymbol, theme::named(Named::mint));
    p.setFont(headlineFont());
    p.setPen(theme::legible(Qt::white));
    p.drawText(g.head, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown.headShown);
    p.setFont(captionFont());
    p.setPen(theme::legible(theme::white(theme::kSecondary)));
    p.drawText(g.counts, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown.countsShown);
    if (!g.restoreAll.isEmpty()) paintRestoreAll(p, i, g.restoreAll, g.restoreAll.contains(hover));
    QColor ink = theme::white(theme::kSecondary);
    if (g.fold.contains(hover)) ink = ink.lighter(125);
    rows::paintSymbol(p, QRectF(g.fold),
                      list_->isOpen(i) ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), kFoldSymbol,
                      ink);
    if (list_->isOpen(i)) {
      const int top = kPad + g.height + kGap;
      p.fillRect(QRect(kPad, top, rect.width() - 2 * kPad, 1), theme::white(0.3 * 0.45));
      for (std::size_t r = 0; r < shown.rows.size(); ++r) {
        const QRect line = itemRect(i, r, rect.width());
        // A long unfolded card paints just the items that touch the area, which keeps scrolling
        // cheap when the card is drawn directly.
        if (!line.intersects(inCard)) continue;
        p.save();
        paintItem(p, shown.rows[r], shown.paths[r], line, hover);
        p.restore();
      }
    }
    // Undoes the shift, as paintRow draws the rim afterwards in the coordinates of the list.
    p.translate(-rect.topLeft());
  }

  void paintRestoreAll(QPainter& p, std::size_t i, const QRect& rect, bool hovered) {
    QPushButton* face = list_->face_;
    p.save();
    if (list_->busy()) {
      // The count belongs to the card whose session is being restored, and only once a total is
      // known. Other cards show the spinner with the plain title.
      const bool counting = list_->restoring_ == list_->session(i).id && list_->store_.removalProgress().total > 0;
      paintBusyButton(p, face, rect, list_->restoreAllText(i), counting, list_->spinnerStep_);
    } else {
      QStyleOptionButton option;
      // Starts from the hidden button, then replaces its rectangle, text and states. Its own
      // hover, focus and pressed flags are removed because one face stands for the buttons of all
      // the cards.
      option.initFrom(face);
      option.rect = rect;
      option.text = kRestoreAll;
      option.features = QStyleOptionButton::None;
      option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus | QStyle::State_Sunken);
      option.state |= QStyle::State_Enabled | QStyle::State_Raised;
      if (hovered) option.state |= QStyle::State_MouseOver;
      p.setFont(face->font());
      // Passing the face as the widget lets its style sheet apply to this drawing.
      face->style()->drawControl(QStyle::CE_PushButton, &option, &p, face);
    }
    p.restore();
  }

  void paintItem(QPainter& p, const CleanedItem& it, const QString& path, const QRect& row, QPoint hover) {
    const ItemGeometry g = itemGeometry(it, row);
    p.setFont(pathFont());
    p.setPen(Qt::white);
    p.drawText(g.path, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, path);
    p.setFont(captionFont());
    p.setPen(theme::white(theme::kSecondary));
    p.drawText(g.size, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, sizeText(it.size));
    // A removal of any session turns off the item buttons on every card, matching the check in
    // restoreItem.
    if (it.restorable && list_->busy()) {
      // Off: the face faded, the spinner in place of the word.
      p.save();
      p.setOpacity(0.5);
      rows::paintGlassButton(p, g.button, miniFont(), QString(), false);
      p.restore();
      drawSpinner(p, QRectF(g.button).center(), 6, list_->spinnerStep_);
    } else if (it.restorable) {
      rows::paintGlassButton(p, g.button, miniFont(), kRestore, g.button.contains(hover));
    } else {
      p.setFont(caption2Font());
      p.setPen(theme::white(theme::kSecondary));
      p.drawText(g.action, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, it.putBack ? kPutBack : kDeleted);
    }
  }

  HistoryList* list_;
  rows::KeptRows kept_;
};

// ---- The list ----

HistoryList::HistoryList(Store& store, const HistoryCardActions* actions, QWidget* parent)
    : PaintedList(new SessionRows(this), kScrollRoom, parent),
      store_(store),
      actions_(actions),
      cards_(static_cast<SessionRows*>(rows())) {
  // The face the "Tout remettre en place" buttons are drawn with: never
  // shown, it lends them its style and its size.
  face_ = new QPushButton(kRestoreAll, cards_);
  face_->setStyleSheet(zGlassButton());
  face_->hide();
  // Qt normally polishes a widget when it is first shown. This one stays hidden, so it is done by
  // hand before its font and size hint are used.
  face_->ensurePolished();
  auto* spinner = new QTimer(this);
  // The interval makes the full set of steps last about one second.
  spinner->setInterval(1000 / kSpinnerSteps);
  connect(spinner, &QTimer::timeout, this, [this] {
    spinnerStep_ = (spinnerStep_ + 1) % kSpinnerSteps;
    cards_->update();
  });
  // Runs when a removal starts and when it ends. With reduced motion the timer stays stopped, and
  // the spinner is drawn still at its current step.
  const auto follow = [this, spinner] {
    if (busy() && !motion::reduced()) {
      if (!spinner->isActive()) spinner->start();
    } else {
      spinner->stop();
    }
    // The buttons widen for the spinner while busy: the heads are laid
    // again.
    cards_->rowsChanged();
  };
  connect(&store_, &Store::removingChanged, this, follow);
  connect(&store_, &Store::removalProgressChanged, this, [this] {
    if (busy()) cards_->update();
  });
}

HistoryList::~HistoryList() = default;

// The three vectors beside sessions_ are indexed by card and must keep its length. Every card
// comes out folded with its cached texts dropped, and references obtained earlier from shown() or
// item() are no longer valid.
void HistoryList::setSessions(const std::vector<CleanSession>& sessions) {
  sessions_ = sessions;
  open_.assign(sessions_.size(), 0);
  restorable_.assign(sessions_.size(), 0);
  for (std::size_t i = 0; i < sessions_.size(); ++i) {
    // One restorable item is enough to give the card its restore button. It is worked out here
    // once, since layout and painting ask for it often.
    for (const CleanedItem& item : sessions_[i].items) restorable_[i] = restorable_[i] != 0 || item.restorable ? 1 : 0;
  }
  shown_.assign(sessions_.size(), std::nullopt);
  cards_->rowsChanged();
}

// Replaces the fold state of every card: an id missing from the set folds its card, and an id that
// matches no session is ignored.
void HistoryList::setOpen(const std::set<std::string>& open) {
  for (std::size_t i = 0; i < sessions_.size(); ++i) open_[i] = open.count(sessions_[i].id) != 0 ? 1 : 0;
  cards_->rowsChanged();
}

// The session is remembered by id, not by position, so the progress stays on the right card if the
// list is replaced meanwhile. The cards are laid again because the button's width depends on it.
void HistoryList::setRestoring(const std::string& sessionId) {
  restoring_ = sessionId;
  cards_->rowsChanged();
}

bool HistoryList::isOpen(std::size_t i) const { return i < open_.size() && open_[i] != 0; }

// Texts and sorted rows are made on first use and kept until the next setSessions. An index out of
// range throws from at() before the session is read.
const HistoryList::Shown& HistoryList::shown(std::size_t i) const {
  std::optional<Shown>& s = shown_.at(i);
  if (!s) {
    const CleanSession& session = sessions_[i];
    Shown made;
    made.head = history::headLine(session);
    made.counts = history::countsLine(session);
    made.rows = history::rowOrder(session);
    s = std::move(made);
  }
  return *s;
}

QString HistoryList::symbol(std::size_t i) const { return history::reasonSymbol(session(i).reason); }

QString HistoryList::headText(std::size_t i) const { return shown(i).head; }

QString HistoryList::countsText(std::size_t i) const { return shown(i).counts; }

bool HistoryList::hasRestoreAll(std::size_t i) const { return i < restorable_.size() && restorable_[i] != 0; }

bool HistoryList::busy() const { return store_.removing(); }

QString HistoryList::restoreAllText(std::size_t i) const {
  // The title changes to a count under the same conditions as in paintRestoreAll; keep the two in
  // step.
  if (busy() && restoring_ == session(i).id && store_.removalProgress().total > 0) {
    return removalProgressText(store_.removalProgress());
  }
  return kRestoreAll;
}

int HistoryList::restoreAllWidth(std::size_t i) const {
  const int own = face_->sizeHint().width();
  if (!busy()) return own;
  // Room for the spinner beside the title, or beside the widest count of
  // the batch on the card that shows it.
  std::optional<std::int64_t> total;
  if (restoring_ == session(i).id) total = store_.removalProgress().total;
  return std::max(own, busyButtonWidth(face_->font(), kRestoreAll, total));
}

// Shifts the card's own rectangles to where the card lies among the rows. An index past the end
// gives empty rectangles.
SessionParts HistoryList::parts(std::size_t i) const {
  if (i >= count()) return {};
  const QRect card = cards_->rowRect(static_cast<int>(i));
  const Head g = cards_->head(i, card.width());
  return {g.restoreAll.translated(card.topLeft()), g.fold.translated(card.topLeft())};
}

std::size_t HistoryList::itemCount(std::size_t i) const { return session(i).items.size(); }

// Here r counts in display order, largest first, and not in the session's journal order. The
// rectangles and elided paths use the same order, so do not index session(i).items with it.
const CleanedItem& HistoryList::item(std::size_t i, std::size_t r) const { return shown(i).rows.at(r); }

QRect HistoryList::itemRect(std::size_t i, std::size_t r) const {
  if (!isOpen(i) || r >= itemCount(i)) return {};
  const QRect card = cards_->rowRect(static_cast<int>(i));
  return cards_->itemRect(i, r, card.width()).translated(card.topLeft());
}

// Empty for a folded card, an index past the end, or an item that has no restore button.
QRect HistoryList::itemRestoreRect(std::size_t i, std::size_t r) const {
  if (!isOpen(i) || r >= itemCount(i)) return {};
  const QRect card = cards_->rowRect(static_cast<int>(i));
  return itemGeometry(item(i, r), cards_->itemRect(i, r, card.width())).button.translated(card.topLeft());
}

QString HistoryList::stateText(std::size_t i, std::size_t r) const {
  const CleanedItem& it = item(i, r);
  if (it.restorable) return {};
  return it.putBack ? kPutBack : kDeleted;
}

QString HistoryList::shownPath(std::size_t i, std::size_t r) const {
  const int width = cards_->width();
  return shownAt(i, cards_->head(i, width).head.width(), itemPathWidth(width)).paths.at(r);
}

// Keeps two caches by width. The head and counts depend on the room beside the button, which
// changes during a removal; the paths depend only on the card's width, so they are not elided
// again for that.
const HistoryList::Shown& HistoryList::shownAt(std::size_t i, int textWidth, int pathWidth) const {
  // Fills the entry if needed and checks the index, which makes the dereference on the next line
  // valid.
  shown(i);
  Shown& s = *shown_[i];
  if (s.textWidth != textWidth) {
    s.textWidth = textWidth;
    s.headShown = QFontMetrics(headlineFont()).elidedText(s.head, Qt::ElideRight, textWidth);
    s.countsShown = QFontMetrics(captionFont()).elidedText(s.counts, Qt::ElideRight, textWidth);
  }
  if (s.pathWidth != pathWidth) {
    // Each path in the room its size leaves.
    s.pathWidth = pathWidth;
    const QFontMetricsF metrics(pathFont());
    s.paths.clear();
    for (const CleanedItem& it : s.rows) {
      // Only the width matters here, so the row is placed at the origin. A longer size text leaves
      // its path less room.
      const ItemGeometry g = itemGeometry(it, QRect(0, 0, pathWidth, kItemHeight));
      s.paths.push_back(metrics.elidedText(qs(it.path), Qt::ElideMiddle, g.path.width()));
    }
  }
  return s;
}

void HistoryList::restoreAll(std::size_t i) {
  // Members of the action table may be empty, but the table itself must exist as long as the list
  // does.
  if (busy() || !hasRestoreAll(i) || !actions_->restore) return;
  // The action may publish a new history before it returns: what it needs
  // is taken first.
  const std::string id = session(i).id;
  actions_->restore(id, history::restorable(session(i)));
}

void HistoryList::fold(std::size_t i) {
  // Passes a copy of the id: the callback may replace the sessions, which would destroy the
  // original while it is still in use.
  if (actions_->fold) actions_->fold(std::string(session(i).id));
}

void HistoryList::restoreItem(std::size_t i, std::size_t r) {
  // Copied before the action runs, for the same reason, since item() returns a reference into the
  // cache that setSessions clears.
  const CleanedItem it = item(i, r);
  if (busy() || !it.restorable || !actions_->restore) return;
  const std::string id = session(i).id;
  actions_->restore(id, {it});
}

}  // namespace ui
