/*
 * Shows a storage report as a title row, a bar by type, a line on purgeable space and a legend.
 * Data enters through display, which refreshes the texts and the bar on each call but rebuilds the
 * legend only when its slices differ from the last ones shown. The legend uses no Qt layout:
 * heightForWidth tells the surrounding layout how much height it needs, and place positions the
 * cells after a resize or new slices. Both must share the same column and cell width arithmetic,
 * or the cells would not fit the height given.
 */
#include "ui/screens/StorageCard.hpp"

#include "platform/Text.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/SymbolWidgets.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/FolderRows.hpp"
#include "ui/screens/TypeBar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {
namespace {

// The purgeable line shows only above this many bytes.
constexpr std::int64_t kPurgeableShown = 1'000'000'000;

// One cell of the legend: symbol, name on up to two lines, size.
QWidget* legendCell(const StorageSlice& slice) {
  auto* content = new QWidget;
  content->setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(12, 9, 12, 9);
  row->setSpacing(10);
  row->addWidget(parts::symbolLabel(qs(slice.icon), 16, theme::color(slice.color), content, 22));
  auto* name = new WrapLabel(qs(slice.name), content);
  name->setFont(theme::font(theme::TextStyle::body));
  setTextColor(name, Qt::white);
  // The name takes all spare width, which pushes the size to the trailing edge.
  row->addWidget(name, 1);
  row->addSpacing(6);
  auto* size = new FigureLabel(content);
  size->setFont(theme::font(13, QFont::DemiBold));
  size->setText(sizeText(slice.size));
  size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(size);
  auto* cell = new GlassSurface(content, ZGlass::regular(), GlassShape::rounded(12));
  cell->setToolTip(qs(slice.name));
  return cell;
}

}  // namespace

StorageLegend::StorageLegend(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// n columns need n * 230 + (n - 1) * 12, so one more gap is added to the width before dividing by
// 242. A width of 714 gives 726 / 242 = 3, and 713 gives 2. The floor of 1 covers narrow widths
// and keeps the callers from dividing by zero.
int StorageLegend::columnsFor(int width) {
  return std::max(1, (width + kColumnSpacing) / (kColumnMinimum + kColumnSpacing));
}

void StorageLegend::setSlices(const std::vector<StorageSlice>& slices) {
  // Deleting a cell also takes it off this widget, so old cells cannot show beside the new ones.
  for (QWidget* cell : cells_) delete cell;
  cells_.clear();
  for (const StorageSlice& slice : slices) {
    QWidget* cell = legendCell(slice);
    cell->setParent(this);
    // A child given to a parent that is already visible stays hidden until it is shown.
    cell->show();
    cells_.push_back(cell);
  }
  // Makes the parent layout ask for the height again. place is still called directly, because no
  // resize event comes when the size ends up unchanged.
  updateGeometry();
  place();
}

// The tallest cell at the current width sets the height of all, so one wrapped name raises every
// row.
int StorageLegend::cellHeight() const {
  const int columns = columnsFor(width());
  // At a width of 800 there are 3 columns of (800 - 24) / 3 = 258; the 2 pixels left over stay
  // empty at the right edge.
  const int cellWidth = (width() - kColumnSpacing * (columns - 1)) / columns;
  int h = 0;
  for (QWidget* cell : cells_) h = std::max(h, cell->hasHeightForWidth() ? cell->heightForWidth(cellWidth) : cell->sizeHint().height());
  return h;
}

// Works from the width asked about, not the current one, because layouts try widths before
// applying them.
int StorageLegend::heightForWidth(int width) const {
  if (cells_.empty()) return 0;
  const int columns = columnsFor(width);
  const int cellWidth = (width - kColumnSpacing * (columns - 1)) / columns;
  int h = 0;
  for (QWidget* cell : cells_) h = std::max(h, cell->hasHeightForWidth() ? cell->heightForWidth(cellWidth) : cell->sizeHint().height());
  // Rounds up so that a partly filled last row counts: 7 cells in 3 columns make (7 + 2) / 3 = 3
  // rows. With cells 40 high that is 3 * 40 + 2 * 10 = 140.
  const int rows = (static_cast<int>(cells_.size()) + columns - 1) / columns;
  return rows * h + (rows - 1) * kRowSpacing;
}

// Prefers two columns at their minimum, 472 wide, for which columnsFor gives exactly 2.
QSize StorageLegend::sizeHint() const { return {kColumnMinimum * 2 + kColumnSpacing, heightForWidth(kColumnMinimum * 2 + kColumnSpacing)}; }

QSize StorageLegend::minimumSizeHint() const { return {kColumnMinimum, 0}; }

void StorageLegend::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void StorageLegend::place() {
  if (cells_.empty()) return;
  const int columns = columnsFor(width());
  const int cellWidth = (width() - kColumnSpacing * (columns - 1)) / columns;
  const int h = cellHeight();
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    // Cells fill row by row: in 3 columns, index 4 lands in column 1 of row 1.
    const int column = static_cast<int>(i) % columns;
    const int row = static_cast<int>(i) / columns;
    cells_[i]->setGeometry(column * (cellWidth + kColumnSpacing), row * (h + kRowSpacing), cellWidth, h);
  }
}

StorageCard::StorageCard(QWidget* parent) : Card(parent) {
  QVBoxLayout* column = bodyLayout();
  column->setSpacing(14);

  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  // A fixed label: the design names the start-up volume so.
  auto* name = new QLabel(QStringLiteral("Macintosh HD"), body());
  name->setTextFormat(Qt::PlainText);
  name->setFont(theme::font(17, QFont::Bold));
  setTextColor(name, Qt::white);
  titleRow->addWidget(name, 0, Qt::AlignVCenter);
  spinner_ = new Spinner(16, body());
  titleRow->addWidget(spinner_, 0, Qt::AlignVCenter);
  date_ = new QLabel(body());
  date_->setTextFormat(Qt::PlainText);
  date_->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(date_, theme::white(theme::kSecondary));
  titleRow->addWidget(date_, 0, Qt::AlignVCenter);
  // The stretch keeps name, spinner and date together and pushes the capacity to the far end.
  titleRow->addStretch(1);
  capacity_ = new FigureLabel(body());
  capacity_->setFont(theme::font(theme::TextStyle::title3));
  capacity_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  titleRow->addWidget(capacity_, 0, Qt::AlignVCenter);
  column->addLayout(titleRow);

  bar_ = new TypeBar(body());
  column->addWidget(bar_);

  purgeable_ = new WrapLabel(QString(), body());
  purgeable_->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(purgeable_, theme::white(theme::kSecondary));
  column->addWidget(purgeable_);

  legend_ = new StorageLegend(body());
  column->addWidget(legend_);
}

void StorageCard::display(const StorageReport& report, bool loading,
                          const std::optional<std::chrono::sys_seconds>& date,
                          std::chrono::system_clock::time_point now) {
  spinner_->setVisible(loading);
  // With no date the old text stays in the label, but the label is hidden below, so a first
  // measure shows only the spinner.
  if (date) {
    date_->setText(loading ? QStringLiteral("mise à jour…")
                           : QStringLiteral("mesuré ") + qs(platform::text::relativeDate(*date, now)));
  }
  date_->setVisible(date.has_value());
  capacity_->setText(sizeText(report.free) + QStringLiteral(" libres sur ") + sizeText(report.total));
  bar_->setReport(report);
  purgeable_->setText(QStringLiteral("+ ") + sizeText(report.purgeable) +
                      QStringLiteral(" que macOS peut libérer tout seul si besoin (caches système, fichiers iCloud)."));
  // The comparison is strict, so exactly 1,000,000,000 bytes keeps the line hidden. Its text is
  // set either way.
  purgeable_->setVisible(report.purgeable > kPurgeableShown);

  // The legend is rebuilt only when the slices changed.
  bool same = shownSlices_.size() == report.slices.size();
  // Equal sizes are required first, which keeps the index valid in both lists. The four fields
  // compared are those legendCell draws; a field added to the cell must be added here too, or its
  // changes would not show.
  for (std::size_t i = 0; same && i < report.slices.size(); ++i) {
    same = shownSlices_[i].name == report.slices[i].name && shownSlices_[i].size == report.slices[i].size &&
           shownSlices_[i].icon == report.slices[i].icon && shownSlices_[i].color == report.slices[i].color;
  }
  if (!same) {
    // The copy must be renewed along with the cells, since the next call compares against it.
    shownSlices_ = report.slices;
    legend_->setSlices(report.slices);
  }
  legend_->setVisible(!report.slices.empty());
}

// These readers test the widget's own hidden flag, so they answer correctly even when the card was
// never put on screen.
bool StorageCard::spinnerShown() const { return !spinner_->isHidden(); }
QString StorageCard::dateText() const { return date_->isHidden() ? QString() : date_->text(); }
QString StorageCard::capacityText() const { return capacity_->text(); }
QString StorageCard::purgeableText() const { return purgeable_->isHidden() ? QString() : purgeable_->text(); }

}  // namespace ui
