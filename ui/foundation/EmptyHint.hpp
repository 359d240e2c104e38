#pragma once
// The placeholder of an empty list.
#include "ui/foundation/Labels.hpp"

#include <QString>
#include <QWidget>

namespace ui {

// The sentence of an empty list, centred in all the room it is given.
class EmptyHint : public QWidget {
  Q_OBJECT
 public:
  explicit EmptyHint(const QString& text, QWidget* parent = nullptr);

 private:
  WrapLabel* label_;
};

}  // namespace ui
