#pragma once
// A segmented control: one row of exclusive segments on a glass capsule,
// the chosen one lit. Each segment carries a tag; the control tells which
// tag the user chose.
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <vector>

class QButtonGroup;

namespace ui {

class Segmented : public QWidget {
  Q_OBJECT
 public:
  explicit Segmented(QWidget* parent = nullptr);
  void addSegment(int tag, const QString& text);
  void setText(int tag, const QString& text);
  QString text(int tag) const;
  void setCurrent(int tag);
  int current() const;
  QPushButton* segment(int tag) const;

 signals:
  void chosen(int tag);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QButtonGroup* group_;
};

}  // namespace ui
