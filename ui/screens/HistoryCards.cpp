/*
 * Turns a past cleaning into the texts and item lists of its history card, and builds the card
 * that offers to empty the Trash. The history functions read a session without changing it and
 * return new strings or copies, so a caller may keep the results after the session is replaced.
 * The Trash card only displays the size it is given and reports the button's click through its
 * callback.
 */
#include "ui/screens/HistoryCards.hpp"

#include "platform/Text.hpp"
#include "ui/foundation/Counted.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace history {

// Any reason other than "uninstall", an unknown or empty one included, gets the sparkles.
QString reasonSymbol(const std::string& reason) {
  return reason == "uninstall" ? QStringLiteral("square.grid.2x2") : QStringLiteral("sparkles");
}

QString headLine(const CleanSession& session) {
  std::int64_t total = 0;
  for (const CleanedItem& item : session.items) total += item.size;
  return qs(session.title()) + QStringLiteral(" · ") + sizeText(total);
}

// Counts two groups in one pass; what is in neither is taken as deleted. With 5 items, 2 put back
// and none in the Trash, the note gives 2 put back and 3 deleted.
QString trashNote(const CleanSession& session) {
  std::size_t inTrash = 0;
  std::size_t back = 0;
  for (const CleanedItem& item : session.items) {
    // Being in the Trash is tested first, so an item carrying both flags counts once, as still
    // there.
    if (item.restorable) {
      ++inTrash;
    } else if (item.putBack) {
      ++back;
    }
  }
  const QString putBack = QStringLiteral("remis en place");
  // While something can still be restored, deleted items are left out: 3 in the Trash, 1 put back
  // and 1 deleted mention only the 3 and the 1 put back.
  if (inTrash > 0) {
    QString note = counted(inTrash, "encore dans la Corbeille", "encore dans la Corbeille");
    if (back > 0) note += QStringLiteral(" · ") + counted(back, "remis en place", "remis en place");
    return note;
  }
  // A session without items also ends here, so the comparison below never sees two zeros.
  if (back == 0) return QStringLiteral("supprimé définitivement");
  if (back == session.items.size()) return putBack;
  const std::size_t rest = session.items.size() - back;
  return counted(back, "remis en place", "remis en place") + QStringLiteral(" · ") +
         counted(rest, "supprimé définitivement", "supprimés définitivement");
}

QString countsLine(const CleanSession& session) {
  const std::size_t count = session.items.size();
  return qs(platform::text::frenchDate(session.date, "EEEE d MMMM y 'à' HH:mm")) + QStringLiteral(" · ") +
         counted(count, "élément", "éléments") + QStringLiteral(" · ") + trashNote(session);
}

std::vector<CleanedItem> restorable(const CleanSession& session) {
  std::vector<CleanedItem> out;
  for (const CleanedItem& item : session.items) {
    if (item.restorable) out.push_back(item);
  }
  return out;
}

// Sorts a copy, leaving the session in journal order. Sizes 5, 9, 5 come out as 9, the first 5,
// then the second 5.
std::vector<CleanedItem> rowOrder(const CleanSession& session) {
  std::vector<CleanedItem> rows = session.items;
  std::stable_sort(rows.begin(), rows.end(), [](const CleanedItem& a, const CleanedItem& b) { return a.size > b.size; });
  return rows;
}

}  // namespace history

// ---- Trash card ----

HistoryTrashCard::HistoryTrashCard(std::function<void()> empty, QWidget* parent) : Card(parent) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  auto* icon = new QLabel(body());
  icon->setPixmap(symbols::pixmap(QStringLiteral("trash.fill"), 20, theme::named(Named::mint), devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignVCenter);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  title_ = new ElidedLabel(QString(), Qt::ElideRight, body());
  title_->setFont(theme::font(theme::TextStyle::headline));
  setTextColor(title_, Qt::white);
  auto* detail = new WrapLabel(QStringLiteral("L'espace n'est récupéré qu'une fois la Corbeille vidée. Vérifie d'abord "
                                              "que tout va bien, tu peux encore tout remettre en place."),
                               body());
  detail->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(detail, theme::white(0.7));
  text->addWidget(title_);
  text->addWidget(detail);
  // The stretch gives the text the spare width and keeps the button at the right edge.
  row->addLayout(text, 1);
  empty_ = new QPushButton(QStringLiteral("Vider la Corbeille…"), body());
  empty_->setObjectName(QStringLiteral("emptyTrash"));
  empty_->setFont(theme::font(theme::TextStyle::headline));
  empty_->setStyleSheet(zGlassProminentButton(theme::named(Named::mint)));
  empty_->setCursor(Qt::PointingHandCursor);
  // The callback is moved into the connection and lives as long as it does; an empty one makes the
  // click do nothing.
  connect(empty_, &QPushButton::clicked, this, [empty = std::move(empty)] {
    if (empty) empty();
  });
  row->addWidget(empty_, 0, Qt::AlignVCenter);
  bodyLayout()->addLayout(row);
}

// The title is empty until this is called, so it has to run before the card is of use on screen.
void HistoryTrashCard::setSize(std::int64_t bytes) {
  title_->setText(sizeText(bytes) + QStringLiteral(" attendent dans la Corbeille"));
}

QString HistoryTrashCard::titleText() const { return title_->text(); }

}  // namespace ui
