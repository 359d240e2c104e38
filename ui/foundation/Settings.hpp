#pragma once
// The blocks of every settings pane: a titled group of rows on a card, and
// one row with an optional teal icon tile, a label, an optional detail line
// and a control at its trailing edge.
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace ui {

class Card;

// The title upper-cased with French rules ("Ma clé" gives "MA CLÉ").
QString groupTitle(const QString& title);

class SettingsGroup : public QWidget {
  Q_OBJECT
 public:
  // `content` goes into the card (rows spaced by 12); more rows can be
  // added with addRow.
  SettingsGroup(const QString& title, std::optional<QString> footer, QWidget* content = nullptr,
                QWidget* parent = nullptr);
  void addRow(QWidget* row);
  Card* card() const { return card_; }

 private:
  Card* card_;
};

class SettingRow : public QWidget {
  Q_OBJECT
 public:
  SettingRow(const QString& label, std::optional<QString> detail, std::optional<QString> icon, QWidget* control,
             QWidget* parent = nullptr);
  QWidget* control() const { return control_; }

 private:
  QWidget* control_;
};

}  // namespace ui
