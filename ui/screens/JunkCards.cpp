/*
 * Draws the cards of the junk screen: a category with a header and a foldable list of items, and
 * the Trash with its emptying button. The category card owns a copy of its category, and its item
 * list reads that copy through a pointer. Clicks change nothing here: they are passed to the
 * callbacks in JunkCardActions with the category's index or id, and new data comes back through
 * setCategory(), which refreshes header and rows. The helpers in junk hold the rules for checking
 * and the header's texts.
 */
#include "ui/screens/JunkCards.hpp"

#include "engine/Files.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Layouts.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace junk {

bool anyChecked(const JunkCategory& category) {
  return std::any_of(category.items.begin(), category.items.end(), [](const CleanItem& i) { return i.checked; });
}

// True for a category without items, where anyChecked() is false; checkSymbol() then gives the
// filled square.
bool allChecked(const JunkCategory& category) {
  return std::all_of(category.items.begin(), category.items.end(), [](const CleanItem& i) { return i.checked; });
}

std::int64_t total(const JunkCategory& category) {
  std::int64_t sum = 0;
  for (const CleanItem& i : category.items) sum += i.size;
  return sum;
}

// A click clears the category if anything is checked; otherwise it checks the recommended items,
// or all items when none is recommended. With A recommended and checked and B neither, the first
// click unchecks A, and the second checks A again but leaves B alone. With no recommended item,
// clicks alternate between all and nothing. The state is read before the loop, which overwrites
// it.
void applyCategoryClick(JunkCategory& category) {
  const bool any = anyChecked(category);
  const bool noneRecommended =
      std::none_of(category.items.begin(), category.items.end(), [](const CleanItem& i) { return i.recommended; });
  for (CleanItem& item : category.items) item.checked = (noneRecommended || any) ? !any : item.recommended;
}

QString checkSymbol(const JunkCategory& category) {
  // The full case is tested first, since a category with all its items checked would also pass the
  // test for a partial one.
  if (allChecked(category)) return QStringLiteral("checkmark.square.fill");
  if (anyChecked(category)) return QStringLiteral("minus.square.fill");
  return QStringLiteral("square");
}

QString checkToolTip(const JunkCategory& category) {
  return anyChecked(category) ? QStringLiteral("Tout décocher") : QStringLiteral("Cocher");
}

// The checked size comes first, then the size of all items, checked or not.
QString sizesText(const JunkCategory& category) {
  return sizeText(category.selected()) + QStringLiteral(" / ") + sizeText(total(category));
}

}  // namespace junk

namespace {

constexpr int kRowHeight = 26;
constexpr int kRowSpacing = 2;
constexpr int kLeading = 30;
constexpr int kCheckWidth = 18;
constexpr int kRevealWidth = 24;
constexpr int kGap = 8;
constexpr int kSymbolColumn = 26;

const QString kReveal = QStringLiteral("Afficher dans le Finder");
const QString kExclude = QStringLiteral("Ne plus jamais proposer");
const QString kReview = QStringLiteral("à vérifier");

QFont rowFont() { return theme::font(theme::TextStyle::callout); }
QFont tagFont() { return theme::font(10, QFont::Bold); }

}  // namespace

// ---- Item rows ----

JunkItemList::JunkItemList(const JunkCategory* category, std::size_t index, const JunkCardActions* actions,
                           QWidget* parent)
    : RowList(kRowHeight, kRowSpacing, parent), category_(category), index_(index), actions_(actions) {
  // Set before the rows are counted, because geometry() measures names and sizes with font().
  setFont(rowFont());
  rowsChanged();
}

// Counted afresh from the card's category, so after the number of items changes rowsChanged() has
// to be called for the list to follow.
int JunkItemList::rowCount() const { return static_cast<int>(category_->items.size()); }

const CleanItem& JunkItemList::item(int row) const { return category_->items.at(static_cast<std::size_t>(row)); }

// Decides whether an item can be shown in the Finder or excluded: an action, or an item with an
// empty url, has no file to point to.
bool JunkItemList::hasFile(const CleanItem& item) { return !item.isAction() && !item.url.empty(); }

// Places a row from both ends: check box from the left, magnifying glass and size from the right,
// and the name in what remains, with the tag right behind it. In a row 400 wide starting at 0, the
// box takes 30 to 48, the name starts at 56 and the glass at 376. A size 50 wide then starts at
// 318, leaving 318 - 12 - 56 = 250 for the name, or 184 if a tag 60 wide and its gap of 6 must fit
// too.
JunkItemList::Geometry JunkItemList::geometry(int row, const QRect& rect) const {
  const CleanItem& it = item(row);
  const QFontMetricsF fm(font());
  Geometry g;
  const qreal top = rect.top();
  const qreal h = rect.height();
  qreal x = rect.left() + kLeading;
  g.check = QRectF(x, top, kCheckWidth, h);
  x += kCheckWidth + kGap;
  // QRect::right() is the last column inside the rectangle, one less than left + width, hence the
  // + 1.
  g.reveal = QRectF(rect.right() + 1 - kRevealWidth, top, kRevealWidth, h);
  const qreal sizeWidth = figureWidth(font(), sizeText(it.size));
  g.size = QRectF(g.reveal.left() - kGap - sizeWidth, top, sizeWidth, h);
  const qreal tagWidth = it.recommended ? 0 : rows::tagWidth(tagFont(), kReview);
  const qreal room = g.size.left() - 12 - (tagWidth > 0 ? tagWidth + 6 : 0) - x;
  // The room is raised to 0 first because std::clamp needs an upper bound no lower than the lower
  // one, and a narrow row can make it negative. The extra 1 leaves slack for rounding, so that a
  // name that fits is not cut.
  const qreal nameWidth = std::clamp(fm.horizontalAdvance(qs(it.name)) + 1, 0.0, std::max<qreal>(room, 0));
  g.name = QRectF(x, top, nameWidth, h);
  g.tag = QRectF(g.name.right() + 6, top, tagWidth, h);
  return g;
}

// This and the rectangles below are relative to the row's own top left corner, which is how
// toolTipFor() and clickRow() receive their point.
QRect JunkItemList::checkRect(int row) const {
  return geometry(row, QRect(0, 0, width(), kRowHeight)).check.toAlignedRect();
}

QRect JunkItemList::revealRect(int row) const {
  return geometry(row, QRect(0, 0, width(), kRowHeight)).reveal.toAlignedRect();
}

QRect JunkItemList::tagRect(int row) const {
  if (item(row).recommended) return {};
  return geometry(row, QRect(0, 0, width(), kRowHeight)).tag.toAlignedRect();
}

// Cuts the name with the same font, mode and width as paintRow(), so it returns what is drawn; a
// change to one must be made in the other.
QString JunkItemList::shownName(int row) const {
  const Geometry g = geometry(row, QRect(0, 0, width(), kRowHeight));
  return QFontMetricsF(font()).elidedText(qs(item(row).name), Qt::ElideMiddle, g.name.width() + 1);
}

void JunkItemList::paintRow(QPainter& p, const QRect& rect, int row, bool hovered) {
  const CleanItem& it = item(row);
  const Geometry g = geometry(row, rect);
  if (hovered) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme::white(0.04));
    // The highlight starts 6 left of the check box and not at the edge of the row, leaving the
    // indent bare.
    p.drawRoundedRect(QRectF(rect).adjusted(kLeading - 6, 0, 0, 0), 6, 6);
  }
  rows::paintCheckBox(p, g.check, it.checked, true);
  p.setFont(font());
  p.setPen(Qt::white);
  p.drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             QFontMetricsF(font()).elidedText(qs(it.name), Qt::ElideMiddle, g.name.width() + 1));
  if (!it.recommended) rows::paintTag(p, g.tag, tagFont(), kReview, theme::named(Named::orange));
  p.setPen(theme::white(theme::kSecondary));
  drawFigures(p, g.size, Qt::AlignRight | Qt::AlignVCenter, font(), sizeText(it.size));
  const bool canReveal = hasFile(it);
  // The glass is drawn for items without a file too, but fainter, and it does not light up under
  // the pointer; this matches clickRow(), which ignores a click on it.
  QColor ink = theme::white(canReveal ? theme::kSecondary : theme::kTertiary * 0.6);
  if (canReveal && hovered && g.reveal.contains(hoverPoint())) ink = Qt::white;
  rows::paintSymbol(p, g.reveal, QStringLiteral("magnifyingglass"), 13, ink);
}

QMenu* JunkItemList::menuFor(int row) {
  // A copy, not a reference: the menu can stay open while setCategory() replaces the items, and
  // its actions must still concern the item it was opened on.
  const CleanItem it = item(row);
  auto* menu = new QMenu(this);
  QAction* reveal = menu->addAction(kReveal);
  QAction* exclude = menu->addAction(kExclude);
  const bool file = hasFile(it);
  reveal->setEnabled(file);
  exclude->setEnabled(file);
  // Copied into locals so that the actions capture these values along with the item, and need
  // nothing more from the list when they fire.
  const std::size_t index = index_;
  const JunkCardActions* actions = actions_;
  connect(reveal, &QAction::triggered, this, [actions, it] {
    if (actions->reveal) actions->reveal(it);
  });
  connect(exclude, &QAction::triggered, this, [actions, index, it] {
    if (actions->exclude) actions->exclude(index, it);
  });
  return menu;
}

QString JunkItemList::toolTipFor(int row, QPoint inRow) const {
  if (revealRect(row).contains(inRow)) return kReveal;
  return {};
}

// Gives the clickable parts of a row with their outlines. They are tighter than the areas
// clickRow() accepts, being centred on the symbols rather than filling the row's height. The glass
// is left out when the item has no file, as it does nothing then.
std::vector<RowPart> JunkItemList::partsOf(int row) const {
  const QRect check = checkRect(row);
  std::vector<RowPart> parts{
      {QRect(check.center().x() - rows::kBox / 2, check.center().y() - rows::kBox / 2, rows::kBox + 1, rows::kBox + 1),
       GlassShape::rounded(4)}};
  if (hasFile(item(row))) {
    const QRect reveal = revealRect(row);
    // Going back 10 from the centre with a side of 21 leaves 10 pixels on either side of the
    // middle one.
    parts.push_back({QRect(reveal.center().x() - 10, reveal.center().y() - 10, 21, 21), GlassShape::rounded(6)});
  }
  return parts;
}

void JunkItemList::clickRow(int row, QPoint inRow) {
  const CleanItem& it = item(row);
  // The box accepts clicks 4 pixels beyond its column on both sides, so columns 26 to 51 for a box
  // at 30 that is 18 wide. The callback receives the wanted state, the opposite of the present
  // one; the row is not changed here.
  if (checkRect(row).adjusted(-4, 0, 4, 0).contains(inRow)) {
    if (actions_->setChecked) actions_->setChecked(index_, it.id, !it.checked);
  } else if (revealRect(row).contains(inRow) && hasFile(it)) {
    if (actions_->reveal) actions_->reveal(it);
  }
}

// ---- Category card ----

JunkCategoryCard::JunkCategoryCard(std::size_t index, JunkCategory category, bool open,
                                   const JunkCardActions* actions, QWidget* parent)
    : Card(parent), index_(index), category_(std::move(category)), actions_(actions) {
  auto* column = bodyLayout();
  column->setSpacing(8);
  auto* header = new QWidget(body());
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);

  check_ = new SymbolButton(QStringLiteral("square"), 17, theme::white(theme::kSecondary), header);
  check_->setObjectName(QStringLiteral("categoryCheck"));
  // The callback gets the index alone; applying the click to the category is left to whoever set
  // it, and the result returns through setCategory().
  connect(check_, &QAbstractButton::clicked, this, [this] {
    if (actions_->clickCategory) actions_->clickCategory(index_);
  });
  row->addWidget(check_, 0, Qt::AlignVCenter);

  auto* icon = new QLabel(header);
  icon->setFixedWidth(kSymbolColumn);
  icon->setAlignment(Qt::AlignCenter);
  // Rendered once for the pixel ratio the card has while it is built.
  icon->setPixmap(symbols::pixmap(qs(category_.icon), 18, theme::named(Named::green), devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignVCenter);

  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  auto* title = new ElidedLabel(qs(category_.title), Qt::ElideRight, header);
  title->setFont(theme::font(theme::TextStyle::headline));
  setTextColor(title, Qt::white);
  auto* detail = new WrapLabel(qs(category_.detail), header);
  detail->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(detail, theme::white(theme::kSecondary));
  text->addWidget(title);
  text->addWidget(detail);
  // The stretch of 1 gives spare width to the texts, which keeps the sizes and the fold button at
  // the right edge.
  row->addLayout(text, 1);

  sizes_ = new FigureLabel(header);
  sizes_->setFont(theme::font(theme::TextStyle::body));
  sizes_->setColor(theme::white(theme::kSecondary));
  sizes_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addSpacing(8);
  row->addWidget(sizes_, 0, Qt::AlignVCenter);

  fold_ = new SymbolButton(QStringLiteral("chevron.down"), 14, theme::white(theme::kSecondary), header);
  fold_->setObjectName(QStringLiteral("categoryFold"));
  connect(fold_, &QAbstractButton::clicked, this, [this] {
    // Folding goes by the category's id, whereas checking goes by its index. The card does not
    // fold itself; it waits for setOpen().
    if (actions_->fold) actions_->fold(category_.id);
  });
  row->addWidget(fold_, 0, Qt::AlignVCenter);
  column->addWidget(header);

  // Both calls come last because they write to check_, sizes_ and fold_, which must exist by then.
  syncHeader();
  setOpen(open);
}

// Takes over new data and returns whether anything differed; equal data returns false and repaints
// nothing. The category is assigned into the same member, so the pointer held by the item list
// stays valid.
bool JunkCategoryCard::setCategory(const JunkCategory& category) {
  const bool same = category.id == category_.id && category.title == category_.title &&
                    category.icon == category_.icon && category.detail == category_.detail &&
                    category.items == category_.items;
  if (same) return false;
  // Compared before the assignment below, after which the old count is gone. With an equal count,
  // such as after a check box changed, repainting is enough; otherwise the list must work out its
  // rows again.
  const bool sameRows = category.items.size() == category_.items.size();
  category_ = category;
  syncHeader();
  if (list_ != nullptr) {
    if (sameRows) {
      list_->update();
    } else {
      list_->rowsChanged();
    }
  }
  return true;
}

// Unfolding for the first time builds the divider and the rows; later calls just show or hide
// them, and a card never unfolded has neither. The two are made together, so testing list_ covers
// divider_ as well.
void JunkCategoryCard::setOpen(bool open) {
  open_ = open;
  fold_->setSymbol(open ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
  if (open && list_ == nullptr) {
    // Rows are made the first time the category is unfolded.
    divider_ = divider(body(), 0.3 * 0.45);
    list_ = new JunkItemList(&category_, index_, actions_, body());
    bodyLayout()->addWidget(divider_);
    bodyLayout()->addWidget(list_);
  }
  if (list_ != nullptr) {
    divider_->setVisible(open);
    list_->setVisible(open);
  }
}

QString JunkCategoryCard::sizesText() const { return sizes_->text(); }

// Brings the header's check box, tooltip and sizes in line with category_; it has to run after any
// change to the items. The box is blue as soon as one item is checked, even in its partial form.
void JunkCategoryCard::syncHeader() {
  const bool any = junk::anyChecked(category_);
  check_->setSymbol(junk::checkSymbol(category_));
  check_->setColor(any ? theme::named(Named::blue) : theme::white(theme::kSecondary));
  check_->setToolTip(junk::checkToolTip(category_));
  sizes_->setText(junk::sizesText(category_));
}

// ---- Trash card ----

JunkTrashCard::JunkTrashCard(std::function<void()> empty, QWidget* parent) : Card(parent) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* icon = new QLabel(body());
  icon->setFixedWidth(kSymbolColumn);
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(symbols::pixmap(QStringLiteral("trash"), 18, theme::named(Named::green), devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignVCenter);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  auto* title = new ElidedLabel(QStringLiteral("Corbeille"), Qt::ElideRight, body());
  title->setFont(theme::font(theme::TextStyle::headline));
  setTextColor(title, Qt::white);
  auto* detail = new WrapLabel(QStringLiteral("Vider la Corbeille supprime définitivement son contenu."), body());
  detail->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(detail, theme::white(theme::kSecondary));
  text->addWidget(title);
  text->addWidget(detail);
  row->addLayout(text, 1);
  size_ = new FigureLabel(body());
  size_->setFont(theme::font(theme::TextStyle::body));
  size_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addSpacing(8);
  row->addWidget(size_, 0, Qt::AlignVCenter);
  empty_ = new QPushButton(QStringLiteral("Vider…"), body());
  empty_->setObjectName(QStringLiteral("emptyTrash"));
  empty_->setStyleSheet(zGlassButton());
  empty_->setCursor(Qt::PointingHandCursor);
  // The callback is moved into the connection, which keeps it as long as the button is connected;
  // an empty one makes the click do nothing.
  connect(empty_, &QPushButton::clicked, this, [empty = std::move(empty)] {
    if (empty) empty();
  });
  row->addWidget(empty_, 0, Qt::AlignVCenter);
  bodyLayout()->addLayout(row);
}

// The ui:: prefix is needed because the member sizeText(), which takes no argument, hides the free
// function inside the class.
void JunkTrashCard::setSize(std::int64_t bytes) { size_->setText(ui::sizeText(bytes)); }

QString JunkTrashCard::sizeText() const { return size_->text(); }

}  // namespace ui
