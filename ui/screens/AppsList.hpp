#pragma once
// The uninstaller's list of applications: a model over the shown records
// and the delegate that draws a row (icon 24, name, last opening, size).
// Icons are asked for only for the rows painted, so a long list costs
// nothing until it scrolls.
#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <vector>

#include "apps/AppScanner.hpp"

namespace ui {

class AppsListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  void setApps(std::vector<InstalledApp> apps);
  const std::vector<InstalledApp>& apps() const { return apps_; }
  const InstalledApp* app(int row) const;
  int rowOf(const platform::UuidBytes& id) const;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<InstalledApp> apps_;
};

class AppsListDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 44;
  static constexpr int kIcon = 24;
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// "Ouverte " and the relative date of the last opening, or "—".
QString lastOpenedText(const InstalledApp& app);

}  // namespace ui
