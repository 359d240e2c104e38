#include "ui/screens/ClutterLists.hpp"

#include "platform/Text.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/FocusRing.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/ScrollAreas.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/SymbolWidgets.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/FolderRows.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ui {
namespace {

std::chrono::system_clock::time_point now() {
  return services().now ? services().now() : std::chrono::system_clock::now();
}

// Whether two lists hold the same records in the same order.
bool sameFiles(const std::vector<ClutterScanner::BigFile>& a, const std::vector<ClutterScanner::BigFile>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i].id == b[i].id)) return false;
  }
  return true;
}

}  // namespace

LazyColumn::LazyColumn(int spacing, QWidget* parent) : QWidget(parent) {
  content_ = new QWidget;
  layout_ = new QVBoxLayout(content_);
  layout_->setContentsMargins(0, 0, 10, 0);
  layout_->setSpacing(spacing);
  layout_->addStretch(1);
  area_ = transparentScrollArea(content_, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(area_);
  QScrollBar* bar = area_->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, &LazyColumn::buildIfNeeded);
  connect(bar, &QScrollBar::rangeChanged, this, &LazyColumn::buildIfNeeded);
}

void LazyColumn::reset(std::size_t count, std::function<QWidget*(std::size_t)> build) {
  for (QWidget* row : rows_) delete row;
  rows_.clear();
  count_ = count;
  build_ = std::move(build);
  area_->verticalScrollBar()->setValue(0);
  buildMore();
}

void LazyColumn::buildMore() {
  const std::size_t end = std::min(count_, rows_.size() + kBatch);
  for (std::size_t i = rows_.size(); i < end; ++i) {
    QWidget* row = build_(i);
    // Before the closing stretch.
    layout_->insertWidget(layout_->count() - 1, row);
    rows_.push_back(row);
  }
}

void LazyColumn::buildIfNeeded() {
  if (rows_.size() >= count_) return;
  const QScrollBar* bar = area_->verticalScrollBar();
  // Near the end of what is built (or everything built fits): the next batch.
  if (bar->maximum() == 0 || bar->value() + area_->viewport()->height() >= bar->maximum()) buildMore();
}

TickBox::TickBox(QWidget* parent) : QCheckBox(parent) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
  focusring::setShape(this, GlassShape::rounded(5));
}

void TickBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  QPainterPath shape;
  shape.addRoundedRect(box, 4, 4);
  if (isChecked()) {
    p.fillPath(shape, theme::named(Named::blue));
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.72);
    tick.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.30);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
  } else {
    p.fillPath(shape, theme::white(0.06));
    p.setPen(QPen(theme::white(0.45), 1.2));
    p.drawPath(shape);
  }
}

QString openedNote(const ClutterScanner::BigFile& file, std::chrono::system_clock::time_point when) {
  if (!file.lastOpened) return {};
  return QStringLiteral("Ouvert ") + qs(platform::text::relativeDate(*file.lastOpened, when));
}

QString copyNote(const ClutterScanner::BigFile& file) { return file.checked ? QString() : QStringLiteral("gardé"); }

FileRow::FileRow(const ClutterScanner::BigFile& file, const QString& note, std::function<void(bool)> toggled,
                 QWidget* parent)
    : QWidget(parent), url_(file.url) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 4, 10, 4);
  row->setSpacing(8);
  check_ = new TickBox(this);
  check_->setChecked(file.checked);
  connect(check_, &QCheckBox::toggled, this, [toggled = std::move(toggled)](bool on) {
    if (toggled) toggled(on);
  });
  row->addWidget(check_);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name = new ElidedLabel(space::lastComponent(file.url), Qt::ElideRight, this);
  name->setFont(theme::font(theme::TextStyle::body));
  setTextColor(name, Qt::white);
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  texts->addWidget(name);
  auto* folder = new ElidedLabel(space::shownFolder(file.url), Qt::ElideMiddle, this);
  folder->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(folder, theme::white(theme::kSecondary));
  folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  texts->addWidget(folder);
  row->addLayout(texts, 1);
  note_ = new QLabel(note, this);
  note_->setTextFormat(Qt::PlainText);
  note_->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(note_, theme::white(theme::kSecondary));
  note_->setVisible(!note.isEmpty());
  row->addWidget(note_);
  auto* size = new FigureLabel(this);
  size->setFont(theme::font(theme::TextStyle::body));
  size->setText(sizeText(file.size));
  size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(size);
  reveal_ = parts::symbolButton(QStringLiteral("magnifyingglass"), 16, theme::white(0.8), QString(), this, 24);
  connect(reveal_, &QAbstractButton::clicked, this, [this] { space::reveal(url_); });
  row->addWidget(reveal_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FileRow::sync(bool checked, const QString& note) {
  {
    const QSignalBlocker quiet(check_);
    check_->setChecked(checked);
  }
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
}

QString FileRow::note() const { return note_->isHidden() ? QString() : note_->text(); }

void FileRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath back;
  back.addRoundedRect(QRectF(rect()), 8, 8);
  p.fillPath(back, theme::white(0.04));
}

BigFilesView::BigFilesView(Toggled toggled, QWidget* parent) : LazyColumn(6, parent), toggled_(std::move(toggled)) {}

void BigFilesView::setFiles(const std::vector<ClutterScanner::BigFile>& files) {
  if (sameFiles(files_, files) && count() == files.size()) {
    files_ = files;
    const auto when = now();
    for (std::size_t i = 0; i < built(); ++i) fileRow(i)->sync(files_[i].checked, openedNote(files_[i], when));
    return;
  }
  files_ = files;
  reset(files_.size(), [this](std::size_t i) -> QWidget* {
    const ClutterScanner::BigFile& file = files_[i];
    return new FileRow(file, openedNote(file, now()), [this, id = file.id](bool on) {
      if (toggled_) toggled_(id, on);
    });
  });
}

DuplicateCard::DuplicateCard(const ClutterScanner::DuplicateGroup& group,
                             std::function<void(std::size_t, bool)> toggled, QWidget* parent)
    : QWidget(parent) {
  auto* card = new Card(this);
  QVBoxLayout* column = card->bodyLayout();
  column->setSpacing(6);
  const QString name = group.files.empty() ? QString() : space::lastComponent(group.files.front().url);
  title_ = new ElidedLabel(QString::number(group.files.size()) + QStringLiteral(" copies de ") + name, Qt::ElideMiddle,
                           card->body());
  title_->setFont(theme::font(theme::TextStyle::headline));
  setTextColor(title_, Qt::white);
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  column->addWidget(title_);
  const auto extra = static_cast<std::int64_t>(group.files.empty() ? 0 : group.files.size() - 1);
  waste_ = new QLabel(sizeText(extra * group.size) + QStringLiteral(" en trop"), card->body());
  waste_->setTextFormat(Qt::PlainText);
  waste_->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(waste_, theme::white(theme::kSecondary));
  column->addWidget(waste_);
  for (std::size_t i = 0; i < group.files.size(); ++i) {
    auto* row = new FileRow(group.files[i], copyNote(group.files[i]), [toggled, i](bool on) {
      if (toggled) toggled(i, on);
    }, card->body());
    column->addWidget(row);
    rows_.push_back(row);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(card);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DuplicateCard::sync(const ClutterScanner::DuplicateGroup& group) {
  for (std::size_t i = 0; i < rows_.size() && i < group.files.size(); ++i) {
    rows_[i]->sync(group.files[i].checked, copyNote(group.files[i]));
  }
}

QString DuplicateCard::title() const { return title_->text(); }
QString DuplicateCard::waste() const { return waste_->text(); }

DuplicatesView::DuplicatesView(Toggled toggled, QWidget* parent) : LazyColumn(10, parent), toggled_(std::move(toggled)) {}

void DuplicatesView::setGroups(const std::vector<ClutterScanner::DuplicateGroup>& groups) {
  bool same = groups.size() == groups_.size() && count() == groups.size();
  for (std::size_t i = 0; same && i < groups.size(); ++i) {
    same = groups[i].id == groups_[i].id && sameFiles(groups[i].files, groups_[i].files);
  }
  groups_ = groups;
  if (same) {
    for (std::size_t i = 0; i < built(); ++i) card(i)->sync(groups_[i]);
    return;
  }
  reset(groups_.size(), [this](std::size_t g) -> QWidget* {
    const ClutterScanner::DuplicateGroup& group = groups_[g];
    return new DuplicateCard(group, [this, groupId = group.id](std::size_t f, bool on) {
      // The copy is found again by identity: the list may have been replaced meanwhile.
      for (const ClutterScanner::DuplicateGroup& current : groups_) {
        if (!(current.id == groupId)) continue;
        if (f < current.files.size() && toggled_) toggled_(groupId, current.files[f].id, on);
      }
    });
  });
}

}  // namespace ui
