/*
 * Draws and hit-tests two scrolling lists: big files as plain rows, and groups of identical files
 * as cards with a row per copy. Each view holds its own copy of the records, and a RowList
 * subclass reads them through a back pointer. Painting, clicks and the views' parts() share the
 * same geometry functions, so what is drawn and what can be clicked stay aligned. A click on a
 * tick box flips the view's record, repaints that row or card and then reports through the toggled
 * callback. The owner hands lists in through setFiles and setGroups, which compare identifiers to
 * choose between a refresh in place and a restart at the top.
 */
#include "ui/screens/ClutterLists.hpp"

#include "platform/Text.hpp"
#include "ui/foundation/Counted.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/MinuteTicker.hpp"
#include "ui/foundation/RowList.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/FolderRows.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// The clock can be replaced through the services; the system clock is used when none is set.
std::chrono::system_clock::time_point now() {
  return services().now ? services().now() : std::chrono::system_clock::now();
}

// Whether two lists hold the same records in the same order.
bool sameFiles(const std::vector<ClutterScanner::BigFile>& a, const std::vector<ClutterScanner::BigFile>& b) {
  // Compares identifiers alone, so two lists that differ in ticks or sizes still count as the
  // same. The size test must come first, because the loop indexes both vectors up to the length of
  // `a`.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i].id == b[i].id)) return false;
  }
  return true;
}

// ---- One file on a row ----

constexpr int kRowPadX = 10;
constexpr int kRowPadY = 4;
constexpr int kGap = 8;
constexpr int kTick = 18;
constexpr int kReveal = 24;
constexpr int kRevealSymbol = 16;
// Between the rows of a list and between the rows of a card.
constexpr int kListSpacing = 6;
constexpr int kCardSpacing = 10;
constexpr int kCardPad = 18;
constexpr int kCardGap = 6;
constexpr int kRoomForBar = 10;

QFont bodyFont() { return theme::font(theme::TextStyle::body); }
QFont captionFont() { return theme::font(theme::TextStyle::caption); }
QFont headlineFont() { return theme::font(theme::TextStyle::headline); }

// The tallest of tick box, reveal button and the two text lines, plus the padding. With a body
// line of 17 and a caption line of 13, the texts take 17 + 2 + 13 = 32, more than the button's 24,
// and the row is 32 + 8 = 40 high.
int fileRowHeight() {
  const int texts = QFontMetrics(bodyFont()).height() + 2 + QFontMetrics(captionFont()).height();
  return std::max({kTick, kReveal, texts}) + 2 * kRowPadY;
}

// Both squares are centred on the row's middle and returned in the coordinates of `row`.
// QRect::right() is the last pixel inside, hence the + 1. For a row of 400 by 40 at the origin,
// the inner area spans x 10 to 389 and the middle is y 20, so the tick box starts at (10, 11) and
// the button at (366, 8).
FileRowParts fileParts(const QRect& row) {
  const QRect inner = row.adjusted(kRowPadX, kRowPadY, -kRowPadX, -kRowPadY);
  const int mid = inner.top() + inner.height() / 2;
  return {QRect(inner.left(), mid - kTick / 2, kTick, kTick),
          QRect(inner.right() + 1 - kReveal, mid - kReveal / 2, kReveal, kReveal)};
}

// A file: tick box, name over its folder, note, size, reveal button.
void paintFileRow(QPainter& p, const QRect& row, const ClutterScanner::BigFile& file, const QString& note,
                  QPoint hover) {
  // The row is filled from the right: button, size, note, and the name and folder get what is
  // left. Painter settings are changed and not restored here, so a caller that paints more
  // afterwards must save them.
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath back;
  back.addRoundedRect(QRectF(row), 8, 8);
  p.fillPath(back, theme::white(0.04));

  const FileRowParts parts = fileParts(row);
  rows::paintCheckBox(p, QRectF(parts.tick), file.checked, true);
  // `hover` must be in the same coordinates as `row`, otherwise the highlight misses the button.
  if (parts.reveal.contains(hover)) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 20));
    p.drawRoundedRect(QRectF(parts.reveal), 6, 6);
  }
  rows::paintSymbol(p, QRectF(parts.reveal), QStringLiteral("magnifyingglass"), kRevealSymbol, theme::white(0.8));

  const QRect inner = row.adjusted(kRowPadX, kRowPadY, -kRowPadX, -kRowPadY);
  // `right` is the first pixel past the free space and moves left after each piece. With the
  // button at x 366 it starts at 358; a size 50 wide begins at 308 and leaves 300; a note 80 wide
  // begins at 220 and leaves 212.
  int right = parts.reveal.left() - kGap;
  const QFont body = bodyFont();
  const QFont caption = captionFont();
  const QString size = sizeText(file.size);
  // Rounded up, so that a fractional text width is not cut.
  const int sizeWidth = static_cast<int>(std::ceil(figureWidth(body, size)));
  p.setPen(Qt::white);
  drawFigures(p, QRectF(right - sizeWidth, inner.top(), sizeWidth, inner.height()), Qt::AlignRight | Qt::AlignVCenter,
              body, size);
  right -= sizeWidth + kGap;
  const QColor secondary = theme::legible(theme::white(theme::kSecondary));
  if (!note.isEmpty()) {
    const QFontMetrics fm(caption);
    const int noteWidth = fm.horizontalAdvance(note);
    p.setFont(caption);
    p.setPen(secondary);
    p.drawText(QRect(right - noteWidth, inner.top(), noteWidth, inner.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, note);
    right -= noteWidth + kGap;
  }
  const int left = parts.tick.right() + 1 + kGap;
  // A narrow row can leave less than nothing between the tick box and the right-hand pieces; the
  // width then stops at zero. In the 400 wide example, the texts start at 36 and get 212 - 36 =
  // 176.
  const int width = std::max(0, right - left);
  const QFontMetrics bodyMetrics(body);
  const QFontMetrics captionMetrics(caption);
  const int textsHeight = bodyMetrics.height() + 2 + captionMetrics.height();
  const int top = inner.top() + (inner.height() - textsHeight) / 2;
  p.setFont(body);
  p.setPen(theme::legible(Qt::white));
  p.drawText(QRect(left, top, width, bodyMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             bodyMetrics.elidedText(space::lastComponent(file.url), Qt::ElideRight, width));
  p.setFont(caption);
  p.setPen(secondary);
  p.drawText(QRect(left, top + bodyMetrics.height() + 2, width, captionMetrics.height()),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             captionMetrics.elidedText(space::shownFolder(file.url), Qt::ElideMiddle, width));
}

// The tick box comes first, then the reveal button, both in the coordinates of `row`.
std::vector<RowPart> partsOfFile(const QRect& row) {
  const FileRowParts parts = fileParts(row);
  return {{parts.tick, GlassShape::rounded(5)}, {parts.reveal, GlassShape::rounded(7)}};
}

// ---- A card of copies ----

int titleHeight() { return QFontMetrics(headlineFont()).height(); }
int captionHeight() { return QFontMetrics(captionFont()).height(); }
// A line of caption as the labels of the other cards lay it: a pixel more
// than the font's height, the text at its top.
int captionLine() { return captionHeight() + 1; }

// Each copy brings the gap above it, so no gap is left over under the last one. With a title of
// 20, a caption line of 14 and rows of 40, two copies give 36 + 20 + 6 + 14 + 2 * 46 = 168.
int cardHeight(std::size_t copies) {
  const int n = static_cast<int>(copies);
  return 2 * kCardPad + titleHeight() + kCardGap + captionLine() + n * (kCardGap + fileRowHeight());
}

// Copy `f` on a card of `width` (coordinates inside the card).
QRect copyRect(int width, std::size_t f) {
  // Must follow the same sums as cardHeight, or the last row leaves the card. With the figures
  // used there, copy 1 starts at 18 + 20 + 6 + 14 + 6 + 46 = 110 and ends at 150, which leaves the
  // bottom padding of 18.
  const int top = kCardPad + titleHeight() + kCardGap + captionLine() + kCardGap +
                  static_cast<int>(f) * (fileRowHeight() + kCardGap);
  return {kCardPad, top, width - 2 * kCardPad, fileRowHeight()};
}

// The card is named after its first file, whatever the other copies are called. An empty group
// gets a title without a name.
QString titleOf(const ClutterScanner::DuplicateGroup& group) {
  const QString name = group.files.empty() ? QString() : space::lastComponent(group.files.front().url);
  return counted(group.files.size(), "copie de ", "copies de ") + name;
}

QString wasteOf(const ClutterScanner::DuplicateGroup& group) {
  // One copy is counted as needed and the rest as waste, whatever is ticked: three copies of 10 MB
  // show 20 MB. The empty case is tested apart because size() is unsigned and 0 - 1 would wrap to
  // a huge number.
  const auto extra = static_cast<std::int64_t>(group.files.empty() ? 0 : group.files.size() - 1);
  return sizeText(extra * group.size) + QStringLiteral(" en trop");
}

}  // namespace

QString openedNote(const ClutterScanner::BigFile& file, std::chrono::system_clock::time_point when) {
  // Without a last opening date the note is empty, and paintFileRow then gives its room to the
  // name.
  if (!file.lastOpened) return {};
  return QStringLiteral("Ouvert ") + qs(platform::text::relativeDate(*file.lastOpened, when));
}

QString copyNote(const ClutterScanner::BigFile& file) { return file.checked ? QString() : QStringLiteral("gardé"); }

// ---- Big files ----

class BigFileRows : public RowList {
 public:
  // Runs while the view's base class is being built, before files_ exists, so it may store the
  // pointer but must not read the list.
  explicit BigFileRows(BigFilesView* view) : RowList(fileRowHeight(), kListSpacing), view_(view) {}
  int rowCount() const override { return static_cast<int>(view_->files_.size()); }
  // Measured from the row's own corner, as clickRow does with the point it receives.
  std::vector<RowPart> partsOf(int row) const override { return partsOfFile(QRect(0, 0, width(), heightOf(row))); }
  void clickRow(int row, QPoint inRow) override {
    const FileRowParts parts = fileParts(QRect(0, 0, width(), heightOf(row)));
    const auto i = static_cast<std::size_t>(row);
    // A click outside both squares does nothing.
    if (parts.tick.contains(inRow)) view_->tick(i);
    if (parts.reveal.contains(inRow)) space::reveal(view_->files_[i].url);
  }

 protected:
  void paintRow(QPainter& painter, const QRect& rect, int row, bool hovered) override {
    const ClutterScanner::BigFile& file = view_->files_[static_cast<std::size_t>(row)];
    // The point (-1, -1) stands for no pointer, so the reveal button gets no highlight.
    paintFileRow(painter, rect, file, openedNote(file, now()), hovered ? hoverPoint() : QPoint(-1, -1));
  }

 private:
  BigFilesView* view_;
};

BigFilesView::BigFilesView(Toggled toggled, QWidget* parent)
    : PaintedList(new BigFileRows(this), kRoomForBar, parent), toggled_(std::move(toggled)) {
  // "Ouvert il y a …" follows the clock while the list is shown.
  MinuteTicker::shared().follow(this, [this] { rows()->update(); });
}

void BigFilesView::setFiles(const std::vector<ClutterScanner::BigFile>& files) {
  // Compared before files_ is replaced. The records are copied even when the identifiers match,
  // because ticks, sizes or dates may have changed; the place in the list is lost only when the
  // identifiers or their order differ.
  const bool same = sameFiles(files_, files);
  files_ = files;
  if (!same) {
    rows()->rowsChanged();
    scrollToTop();
  }
  rows()->update();
}

bool BigFilesView::checked(std::size_t i) const { return i < files_.size() && files_[i].checked; }

QString BigFilesView::note(std::size_t i) const { return i < files_.size() ? openedNote(files_[i], now()) : QString(); }

// The squares are worked out for a row at the origin, then moved to where the row lies in the
// rows() widget. An index past the end gives empty rectangles.
FileRowParts BigFilesView::parts(std::size_t i) const {
  if (i >= files_.size()) return {};
  const QRect row = rows()->rowRect(static_cast<int>(i));
  const FileRowParts parts = fileParts(QRect(QPoint(0, 0), row.size()));
  return {parts.tick.translated(row.topLeft()), parts.reveal.translated(row.topLeft())};
}

void BigFilesView::tick(std::size_t i) {
  if (i >= files_.size()) return;
  ClutterScanner::BigFile& file = files_[i];
  // Flipped here first, so the box changes without waiting for the callback's answer, which comes
  // back through setFiles.
  file.checked = !file.checked;
  rows()->updateRow(static_cast<int>(i));
  // The store answers with the same list, which keeps the place.
  if (toggled_) toggled_(file.id, file.checked);
}

// ---- Duplicates ----

class DuplicateRows : public RowList {
 public:
  // The height for two copies is just the value given to the base; heightOf answers with the
  // height of the real card. As in BigFileRows, the view's list does not exist yet at this point.
  explicit DuplicateRows(DuplicatesView* view) : RowList(cardHeight(2), kCardSpacing), view_(view) {}
  int rowCount() const override { return static_cast<int>(view_->groups_.size()); }
  int heightOf(int row) const override { return cardHeight(group(row).files.size()); }
  std::vector<RowPart> partsOf(int row) const override {
    // The parts of all copies go in one flat list: copy `f` has its tick box at 2 * f and its
    // reveal button at 2 * f + 1.
    std::vector<RowPart> parts;
    for (std::size_t f = 0; f < group(row).files.size(); ++f) {
      for (const RowPart& part : partsOfFile(copyRect(width(), f))) parts.push_back(part);
    }
    return parts;
  }
  void clickRow(int row, QPoint inRow) override {
    const auto g = static_cast<std::size_t>(row);
    // The point is in card coordinates, so it is tested against the squares of each copy in turn,
    // laid out by copyRect exactly as they are painted.
    for (std::size_t f = 0; f < group(row).files.size(); ++f) {
      const FileRowParts parts = fileParts(copyRect(width(), f));
      if (parts.tick.contains(inRow)) view_->tick(g, f);
      if (parts.reveal.contains(inRow)) space::reveal(group(row).files[f].url);
    }
  }

 protected:
  void paintRow(QPainter& painter, const QRect& rect, int row, bool hovered) override {
    const ClutterScanner::DuplicateGroup& shown = group(row);
    const GlassShape shape = GlassShape::rounded(22);
    // The glass is painted under the content and the rim over it on each pass; neither belongs to
    // the kept picture.
    rows::paintGlass(painter, this, QRectF(rect), shape);
    // The card's content is kept as a picture while the card shows the same
    // files, ticks and notes (scrolling shapes no text); the card under the
    // pointer is drawn as it is.
    const QPoint hover = hovered ? hoverPoint() : QPoint(-1, -1);
    auto content = [this, &shown, hover](QPainter& p, const QRect& r) { paintContent(p, r, shown, hover); };
    if (hovered) {
      content(painter, rect);
    } else {
      // The key has to hold everything paintContent shows, or an outdated picture stays on screen.
      // A ticked file of 10 bytes at /a/b adds "10 1  /a/b", and the same file unticked adds "10 0
      // gardé /a/b", so a tick changes the key.
      QString key = titleOf(shown) + QLatin1Char('\n') + wasteOf(shown);
      for (const ClutterScanner::BigFile& file : shown.files) {
        key += QStringLiteral("\n%1 %2 %3 ").arg(file.size).arg(int(file.checked)).arg(copyNote(file)) + qs(file.url);
      }
      kept_.draw(painter, rect, key, content);
    }
    glass::paintRim(painter, QRectF(rect), shape);
  }

 private:
  // Everything is placed relative to `rect`, so the same code serves for the screen and for the
  // kept picture.
  void paintContent(QPainter& painter, const QRect& rect, const ClutterScanner::DuplicateGroup& shown,
                    QPoint hover) const {
    const int width = rect.width() - 2 * kCardPad;
    const QFont headline = headlineFont();
    const QFontMetrics headlineMetrics(headline);
    painter.setFont(headline);
    painter.setPen(theme::legible(Qt::white));
    painter.drawText(QRect(rect.left() + kCardPad, rect.top() + kCardPad, width, titleHeight()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     headlineMetrics.elidedText(titleOf(shown), Qt::ElideMiddle, width));
    painter.setFont(captionFont());
    painter.setPen(theme::legible(theme::white(theme::kSecondary)));
    painter.drawText(QRect(rect.left() + kCardPad, rect.top() + kCardPad + titleHeight() + kCardGap, width,
                           captionHeight()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, wasteOf(shown));
    for (std::size_t f = 0; f < shown.files.size(); ++f) {
      // paintFileRow leaves its own font, pen, brush and render hint behind, so each copy is
      // painted between a save and a restore.
      painter.save();
      paintFileRow(painter, copyRect(rect.width(), f).translated(rect.topLeft()), shown.files[f],
                   copyNote(shown.files[f]), hover);
      painter.restore();
    }
  }
  // No range check: `row` must be below rowCount().
  const ClutterScanner::DuplicateGroup& group(int row) const { return view_->groups_[static_cast<std::size_t>(row)]; }
  DuplicatesView* view_;
  rows::KeptRows kept_;
};

DuplicatesView::DuplicatesView(Toggled toggled, QWidget* parent)
    : PaintedList(new DuplicateRows(this), kRoomForBar, parent), toggled_(std::move(toggled)) {}

void DuplicatesView::setGroups(const std::vector<ClutterScanner::DuplicateGroup>& groups) {
  // Differing sizes end the comparison at once, which keeps groups_[i] in range. A group that
  // gained or lost a copy makes the whole list count as new, even when its own identifier is
  // unchanged.
  bool same = groups.size() == groups_.size();
  for (std::size_t i = 0; same && i < groups.size(); ++i) {
    same = groups[i].id == groups_[i].id && sameFiles(groups[i].files, groups_[i].files);
  }
  groups_ = groups;
  if (!same) {
    rows()->rowsChanged();
    scrollToTop();
  }
  rows()->update();
}

QString DuplicatesView::title(std::size_t g) const { return g < groups_.size() ? titleOf(groups_[g]) : QString(); }

QString DuplicatesView::waste(std::size_t g) const { return g < groups_.size() ? wasteOf(groups_[g]) : QString(); }

// copies(g) is 0 for a group out of range, so this one test covers both indexes before groups_[g]
// is read.
bool DuplicatesView::checked(std::size_t g, std::size_t f) const { return f < copies(g) && groups_[g].files[f].checked; }

QString DuplicatesView::note(std::size_t g, std::size_t f) const {
  return f < copies(g) ? copyNote(groups_[g].files[f]) : QString();
}

FileRowParts DuplicatesView::parts(std::size_t g, std::size_t f) const {
  if (f >= copies(g)) return {};
  const QRect card = rows()->rowRect(static_cast<int>(g));
  // Uses the width of the card as laid out, then moves the squares from card to list coordinates.
  const FileRowParts parts = fileParts(copyRect(card.width(), f));
  return {parts.tick.translated(card.topLeft()), parts.reveal.translated(card.topLeft())};
}

void DuplicatesView::tick(std::size_t g, std::size_t f) {
  if (f >= copies(g)) return;
  ClutterScanner::BigFile& copy = groups_[g].files[f];
  copy.checked = !copy.checked;
  // The row here is the whole card, since the tick and the "gardé" note of the copy both change on
  // it.
  rows()->updateRow(static_cast<int>(g));
  if (toggled_) toggled_(groups_[g].id, copy.id, copy.checked);
}

}  // namespace ui
