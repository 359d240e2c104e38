#pragma once
// The section header: the section's symbol in a tinted glass disc with a
// glow, its title and a one-line subtitle.
#include "assistant/Section.hpp"
#include "ui/foundation/Labels.hpp"

#include <QString>
#include <QWidget>

namespace ui {

// The section header: the section's symbol in a tinted glass disc with a
// glow, its title (34, bold, rounded) and a one-line subtitle.
class Header : public QWidget {
  Q_OBJECT
 public:
  Header(Section section, const QString& subtitle, QWidget* parent = nullptr);
  void setSubtitle(const QString& subtitle);

 private:
  ElidedLabel* subtitle_;
};

}  // namespace ui
