/*
 * Shows the largest folders as rows under a legend with one total per risk level. setEntries is
 * the way in: it sums the sizes by level, rewrites the legend, replaces all rows and decides
 * whether the cleanup button shows. Each row scales its bar against the first entry, so the list
 * must arrive sorted with the largest first. The view deletes no files itself: a row's removal and
 * the cleanup button go to the two callbacks given at construction. Reasons are wrapped by a small
 * text widget whose height depends on its width.
 */
#include "ui/screens/SpaceMapView.hpp"

#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/ScrollAreas.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/SymbolWidgets.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/FolderRows.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// The legend's order from left to right, and the order of legendTotals_. The array from totals()
// is indexed by the enum's value instead, so code that uses both has to translate through this
// table.
constexpr std::array<SpaceRisk::Level, 3> kLevels = {SpaceRisk::Level::safe, SpaceRisk::Level::review,
                                                     SpaceRisk::Level::keep};

QString hint(SpaceRisk::Level level) {
  switch (level) {
    case SpaceRisk::Level::safe: return QStringLiteral("se recrée tout seul");
    case SpaceRisk::Level::review: return QStringLiteral("à regarder avant");
    case SpaceRisk::Level::keep: break;
  }
  return QStringLiteral("utile, on n'y touche pas");
}

// Qt style sheets take a whole-number alpha from 0 to 255, so 0.16 becomes 40.8 and is written as
// 41.
QString rgba(const QColor& c, double alpha) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(qRound(alpha * 255));
}

}  // namespace

ClampedText::ClampedText(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), maxLines_(maxLines) {
  // Without the height-for-width flag a layout would not ask heightForWidth, and a wrapped second
  // line would get no room.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The tooltip keeps the full text readable when the last line is cut.
  setToolTip(text);
}

// Wraps the text at the given width and returns at most maxLines_ strings. Measuring and painting
// both go through here, so they agree on the number of lines. An empty text or a width of 0 or
// less gives an empty list.
QStringList ClampedText::lines(int width) const {
  QStringList out;
  if (text_.isEmpty() || width <= 0) return out;
  QTextLayout layout(text_, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  std::vector<std::pair<int, int>> spans;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width must be set before the span is read: it decides how much text the line takes and
    // where the next one begins.
    line.setLineWidth(width);
    spans.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  const QFontMetricsF fm(font());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (static_cast<int>(i) == maxLines_ - 1 && spans.size() > i + 1) {
      // Elides everything from this line's start to the end of the text, so the ellipsis falls
      // where the width runs out and not at the word wrap. simplified() turns line breaks into
      // spaces, as the result is drawn on a single line.
      out << fm.elidedText(text_.mid(spans[i].first).simplified(), Qt::ElideRight, width);
      break;
    }
    out << text_.mid(spans[i].first, spans[i].second).trimmed();
  }
  return out;
}

int ClampedText::heightForWidth(int width) const {
  const QFontMetricsF fm(font());
  // An empty text still counts as one line, so the widget does not collapse to height 0. Two lines
  // at a spacing of 14.3 give 28.6, rounded up to 29.
  const auto n = std::max<qsizetype>(1, lines(width).size());
  return static_cast<int>(std::ceil(fm.lineSpacing() * static_cast<double>(n)));
}

// The width asked for is that of the whole text on one line, with 1 extra against rounding, while
// the height is that of the wrapped text. Until the widget has been given a size, a width of 400
// is assumed for the height.
QSize ClampedText::sizeHint() const {
  const QFontMetricsF fm(font());
  // The height at the width the text has once laid out: a row of fixed
  // height takes its height from the hints, not from its height for a width.
  const int width = testAttribute(Qt::WA_Resized) ? this->width() : 400;
  return QSize(static_cast<int>(std::ceil(fm.horizontalAdvance(text_))) + 1, heightForWidth(width));
}

void ClampedText::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Asks for a new layout only when the number of lines changes, since the height depends on
  // nothing else here; doing so on every resize would trigger needless layout passes. An old width
  // of 0 or less counts as no lines, so a first resize with text does ask.
  if (lines(event->size().width()).size() != lines(event->oldSize().width()).size()) updateGeometry();
}

// Lets a layout squeeze the text far below its one-line width; wrapping and eliding deal with the
// rest.
QSize ClampedText::minimumSizeHint() const { return QSize(40, QFontMetricsF(font()).height()); }

void ClampedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  p.setPen(palette().color(QPalette::WindowText));
  const QFontMetricsF fm(font());
  double y = 0;
  // Wraps again at the current width and steps down by the same line spacing that heightForWidth
  // multiplies, so the drawn lines fit the height it asked for.
  for (const QString& line : lines(width())) {
    p.drawText(QRectF(0, y, width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
    y += fm.lineSpacing();
  }
}

ProportionBar::ProportionBar(std::int64_t size, double largest, const QColor& color, QWidget* parent)
    : QWidget(parent), size_(size), largest_(largest), color_(color) {
  setFixedHeight(5);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The share of the width that the size takes: 50 of a largest 200 in a width of 400 gives 100. A
// tiny or zero size is raised to kMinimum so it stays visible. The cap at the width comes last, so
// it also holds when the bar is narrower than kMinimum or the size exceeds the largest. A largest
// of 0 or less fills the bar.
double ProportionBar::fillWidth(std::int64_t size, double largest, double width) {
  const double share = largest > 0 ? static_cast<double>(size) * width / largest : width;
  return std::min(width, std::max(share, kMinimum));
}

void ProportionBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF fill(0, 0, fillWidth(), height());
  // Runs from top to bottom, from a lighter tone to the level's own colour.
  QLinearGradient gradient(fill.topLeft(), fill.bottomLeft());
  gradient.setColorAt(0, color_.lighter(118));
  gradient.setColorAt(1, color_);
  QPainterPath capsule;
  capsule.addRoundedRect(fill, height() / 2.0, height() / 2.0);
  p.fillPath(capsule, gradient);
}

// Lays out symbol, text column and size from left to right between startRow and finishRow, the
// latter taking the removal callback. The colour of the entry's risk level is shared by symbol,
// tag and bar.
SpaceMapRow::SpaceMapRow(const SpaceEntry& entry, double largest, std::function<void(const SpaceEntry&)> remove,
                         QWidget* parent)
    : FolderRow(entry, parent) {
  // As tall as its reason needs at the row's width (one or two lines): the
  // height for the width, not a hint taken at another width.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  const SpaceRisk::Level level = entry.risk.level;
  const QColor colour = space::levelColor(level);
  QHBoxLayout* row = startRow(QMargins(14, 10, 14, 10), 12);
  // The explicit this-> is needed: the new variable already hides the method of the same name
  // inside its own initialiser.
  QWidget* content = this->content();

  QLabel* symbol = parts::symbolLabel(space::levelIcon(level), 16, colour, content, 20);
  row->addWidget(symbol);
  symbol->setToolTip(space::levelLabel(level));

  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* nameLine = new QHBoxLayout;
  nameLine->setSpacing(8);
  auto* path = new ElidedLabel(space::shownPath(entry.url), Qt::ElideMiddle, content);
  path->setFont(theme::font(12, QFont::Medium));
  setTextColor(path, Qt::white);
  // As wide as the path, cut in the middle when the line is short.
  path->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  nameLine->addWidget(path);
  auto* tag = new QLabel(space::levelLabel(level), content);
  tag->setTextFormat(Qt::PlainText);
  tag->setFont(theme::font(10, QFont::Bold));
  tag->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 7px; }")
                         .arg(colour.name(), rgba(colour, 0.16)));
  tag->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  nameLine->addWidget(tag);
  // Takes up the spare width, so the tag stays right behind the path instead of drifting to the
  // far end.
  nameLine->addStretch(1);
  texts->addLayout(nameLine);
  auto* reason = new ClampedText(qs(entry.risk.reason), 2, content);
  reason->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(reason, theme::white(0.7));
  texts->addWidget(reason);
  bar_ = new ProportionBar(entry.size, largest, colour, content);
  texts->addWidget(bar_);
  row->addLayout(texts, 1);

  auto* size = new FigureLabel(content);
  size->setFont(theme::font(12, QFont::Bold));
  size->setText(sizeText(entry.size));
  size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The same width in every row lines the sizes up and leaves all text columns, and so all bars,
  // equally long. Only then can bar lengths be compared from row to row.
  size->setFixedWidth(84);
  row->addWidget(size);
  finishRow(row, std::move(remove), 14);
}

// Builds the parts that stay: legend, sentence, empty row box and button. Only the rows are
// created later, by setEntries.
SpaceMapView::SpaceMapView(std::function<void(const SpaceEntry&)> remove, std::function<void()> toCleanup,
                           QWidget* parent)
    : QWidget(parent), remove_(std::move(remove)) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 10, 0);
  column->setSpacing(10);

  auto* legend = new QHBoxLayout;
  legend->setSpacing(10);
  for (std::size_t i = 0; i < kLevels.size(); ++i) {
    const SpaceRisk::Level level = kLevels[i];
    const QColor colour = space::levelColor(level);
    auto* cardContent = new QWidget;
    cardContent->setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QVBoxLayout(cardContent);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(4);
    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(5);
    labelRow->addWidget(parts::symbolLabel(space::levelIcon(level), 12, colour, cardContent));
    auto* label = new ElidedLabel(space::levelLabel(level), Qt::ElideRight, cardContent);
    label->setFont(theme::font(10, QFont::Bold));
    setTextColor(label, colour);
    labelRow->addWidget(label, 1);
    stack->addLayout(labelRow);
    auto* total = new FigureLabel(cardContent);
    total->setFont(theme::font(24, QFont::Bold, true));
    stack->addWidget(total);
    // Kept at the position of its level in kLevels; setEntries and legendTotal rely on this
    // pairing.
    legendTotals_[i] = total;
    auto* note = new ElidedLabel(hint(level), Qt::ElideRight, cardContent);
    note->setFont(theme::font(10, QFont::Medium));
    setTextColor(note, theme::white(theme::kSecondary));
    stack->addWidget(note);
    auto* card = new GlassSurface(cardContent, ZGlass::regular(theme::faded(colour, 0.18)), GlassShape::rounded(16));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    legend->addWidget(card, 1);
  }
  column->addLayout(legend);

  auto* sentence = new WrapLabel(
      QStringLiteral("Les plus gros dossiers de ton Mac, cachés compris. Rien n'est supprimé ici : chaque ligne dit ce "
                     "que tu risques."),
      content);
  sentence->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(sentence, theme::white(0.7));
  column->addWidget(sentence);

  rowsBox_ = new QWidget(content);
  rowsLayout_ = new QVBoxLayout(rowsBox_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(10);
  column->addWidget(rowsBox_);

  auto* cleanup = new QPushButton(QStringLiteral("Nettoyer ce qui est sans risque"), content);
  cleanup->setStyleSheet(zGlassProminentButton(theme::named(Named::green)));
  cleanup->setCursor(Qt::PointingHandCursor);
  cleanup->setMinimumHeight(theme::controlHeight(theme::ControlSize::large));
  // The callback may be empty, in which case the click does nothing; calling an empty
  // std::function would throw.
  connect(cleanup, &QPushButton::clicked, this, [toCleanup = std::move(toCleanup)] {
    if (toCleanup) toCleanup();
  });
  cleanup_ = cleanup;
  column->addWidget(cleanup, 0, Qt::AlignLeft);
  column->addStretch(1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(transparentScrollArea(content, this));
  // Brings the view to its empty state: totals of 0, no rows, no cleanup button. It has to come
  // last because it uses the labels, the row box and the button made above.
  setEntries({});
}

// Sums sizes by risk level and leaves a slot empty when no entry has that level, which differs
// from a sum of 0. Safe entries of 100 and 50 and a keep entry of 30 give 150 for safe, 30 for
// keep and nothing for review. The levels' enum values must stay within 0 to 2, as they index the
// array.
std::array<std::optional<std::int64_t>, 3> SpaceMapView::totals(const std::vector<SpaceEntry>& entries) {
  std::array<std::optional<std::int64_t>, 3> out;
  for (const SpaceEntry& e : entries) {
    auto& slot = out[static_cast<std::size_t>(e.risk.level)];
    slot = slot.value_or(0) + e.size;
  }
  return out;
}

// Replaces the whole content; no row survives from the previous list.
void SpaceMapView::setEntries(const std::vector<SpaceEntry>& entries) {
  const auto sums = totals(entries);
  for (std::size_t i = 0; i < kLevels.size(); ++i) {
    legendTotals_[i]->setText(sizeText(sums[static_cast<std::size_t>(kLevels[i])].value_or(0)));
  }
  // Destroying a row also takes it out of the layout and its parent. The pointers left in rows_
  // are then stale, so the vector is cleared right away.
  for (SpaceMapRow* row : rows_) delete row;
  rows_.clear();
  // Trusts the caller's order and does not search for the maximum. The fallback of 1 avoids
  // calling front() on an empty list.
  const double largest = entries.empty() ? 1.0 : static_cast<double>(entries.front().size);
  for (const SpaceEntry& entry : entries) {
    // Each row gets its own copy of the callback, so the view can hand it out again for the next
    // list.
    auto* row = new SpaceMapRow(entry, largest, remove_, rowsBox_);
    rowsLayout_->addWidget(row);
    rows_.push_back(row);
  }
  rowsBox_->setVisible(!entries.empty());
  const auto safe = sums[static_cast<std::size_t>(SpaceRisk::Level::safe)];
  // The button needs something to free: it stays hidden without a safe entry and also when the
  // safe entries add up to 0.
  cleanup_->setVisible(safe.has_value() && *safe > 0);
}

// Returns the text as shown, already formatted, and finds it through kLevels because the labels
// follow the legend's order. A level outside the table gives an empty string.
QString SpaceMapView::legendTotal(SpaceRisk::Level level) const {
  for (std::size_t i = 0; i < kLevels.size(); ++i) {
    if (kLevels[i] == level) return legendTotals_[i]->text();
  }
  return {};
}

}  // namespace ui
