/*
 * Supplies and paints the rows of the application list. The model owns a copy of the records and
 * swaps it in one reset; the delegate goes back to that model for the full record, since data()
 * gives out the name alone. The text about the last opening is worked out while painting, so a
 * repaint is enough to bring it up to date.
 */
#include "ui/screens/AppsList.hpp"

#include <QAbstractItemView>
#include <QPainter>
#include <QPointer>

#include "engine/Files.hpp"
#include "platform/Text.hpp"
#include "ui/foundation/AppIcons.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Theme.hpp"

namespace ui {

// A reset makes the views drop their selection, so the caller has to select the row again. It also
// ends the life of pointers obtained from app().
void AppsListModel::setApps(std::vector<InstalledApp> apps) {
  beginResetModel();
  apps_ = std::move(apps);
  endResetModel();
}

const InstalledApp* AppsListModel::app(int row) const {
  if (row < 0 || row >= static_cast<int>(apps_.size())) return nullptr;
  return &apps_[static_cast<std::size_t>(row)];
}

int AppsListModel::rowOf(const platform::UuidBytes& id) const {
  for (std::size_t i = 0; i < apps_.size(); ++i) {
    if (apps_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

int AppsListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: an item has no children, so a valid parent gives 0.
  return parent.isValid() ? 0 : static_cast<int>(apps_.size());
}

QVariant AppsListModel::data(const QModelIndex& index, int role) const {
  const InstalledApp* a = app(index.row());
  if (a == nullptr) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return qs(a->name);
  return {};
}

QString lastOpenedText(const InstalledApp& app) {
  if (!app.lastOpened) return QStringLiteral("—");
  // A clock set in the services comes first, and the system clock stands in when there is none.
  const auto now = services().now ? services().now() : std::chrono::system_clock::now();
  return QStringLiteral("Ouverte ") + qs(platform::text::relativeDate(*app.lastOpened, now));
}

QSize AppsListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), kRowHeight);
}

void AppsListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The cast gives null for another kind of model, such as a proxy placed in between, and then
  // nothing is drawn.
  const auto* model = qobject_cast<const AppsListModel*>(index.model());
  const InstalledApp* app = model != nullptr ? model->app(index.row()) : nullptr;
  if (app == nullptr) return;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRect r = option.rect.adjusted(6, 2, -6, -2);
  if (option.state & QStyle::State_Selected) {
    p->setPen(Qt::NoPen);
    p->setBrush(theme::faded(theme::named(Named::blue), 0.55));
    p->drawRoundedRect(r, 8, 8);
  } else if (option.state & QStyle::State_MouseOver) {
    p->setPen(Qt::NoPen);
    p->setBrush(theme::white(0.05));
    p->drawRoundedRect(r, 8, 8);
  }

  // The icon: decoded on a worker the first time, then the row is redrawn.
  auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget));
  QPointer<QWidget> viewport = view != nullptr ? view->viewport() : nullptr;
  // The callback may run after the view is gone. The QPointer is null by then, so the redraw is
  // skipped.
  const QPixmap icon = AppIcons::icon(app->url, kIcon, viewport, [viewport] {
    if (viewport) viewport->update();
  });
  const int x0 = r.left() + 8;
  // The 1 makes up for QRect::center() rounding down. In a row starting at 0, r spans 2 to 41 and
  // its center is 21; the icon then covers 10 to 33, with 8 pixels free above and below.
  p->drawPixmap(QRect(x0, r.center().y() - kIcon / 2 + 1, kIcon, kIcon), icon);

  // The size at the trailing edge, then the two lines in what is left.
  const QFont sizeFont = theme::font(theme::TextStyle::caption);
  const QString size = qs(Files::byteFormatter(app->size));
  const qreal sizeWidth = figureWidth(sizeFont, size);
  const QRectF sizeRect(r.right() - 8 - sizeWidth, r.top(), sizeWidth, r.height());
  p->setPen(theme::white(theme::kSecondary));
  drawFigures(*p, sizeRect, Qt::AlignRight | Qt::AlignVCenter, sizeFont, size);

  const int textLeft = x0 + kIcon + 10;
  // A wide size text in a narrow row could make this negative, so it stops at 0.
  const int textWidth = std::max(0, static_cast<int>(sizeRect.left()) - 10 - textLeft);
  const QFont nameFont = theme::font(theme::TextStyle::body);
  const QFont captionFont = theme::font(theme::TextStyle::caption);
  const QFontMetrics nm(nameFont);
  const QFontMetrics cm(captionFont);
  const int block = nm.height() + 1 + cm.height();
  const int top = r.center().y() - block / 2 + 1;
  p->setFont(nameFont);
  p->setPen(Qt::white);
  p->drawText(QRect(textLeft, top, textWidth, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
              nm.elidedText(qs(app->name), Qt::ElideRight, textWidth));
  p->setFont(captionFont);
  p->setPen(theme::white(theme::kSecondary));
  p->drawText(QRect(textLeft, top + nm.height() + 1, textWidth, cm.height()), Qt::AlignLeft | Qt::AlignVCenter,
              cm.elidedText(lastOpenedText(*app), Qt::ElideRight, textWidth));
  p->restore();
}

}  // namespace ui
