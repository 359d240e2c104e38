/*
 * Builds the blocks of a settings pane in their constructors, where headings, cards, labels and
 * controls are laid out once; later only addRow changes anything, by appending to the card. A
 * group stacks heading, card and optional footer, while a row sets tile, text and control side by
 * side. Both have a Maximum height policy, so spare height in a pane does not stretch them.
 */
#include "ui/foundation/Settings.hpp"

#include "platform/Text.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr int kTile = 28;
constexpr int kTileSymbol = 15;

// The teal tile of a row's symbol.
class IconTile : public QWidget {
 public:
  IconTile(const QString& icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(kTile, kTile); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor teal = theme::named(Named::teal);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::faded(teal, 0.18));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    // (28 - 15) / 2.0 leaves 6.5 on each side; whole-number division would give 6 and put the
    // symbol off centre. The pixel ratio is read at each paint, so the symbol follows a move to
    // another screen.
    p.drawPixmap(QPointF((kTile - kTileSymbol) / 2.0, (kTile - kTileSymbol) / 2.0),
                 symbols::pixmap(icon_, kTileSymbol, teal, devicePixelRatioF()));
  }

 private:
  QString icon_;
};

}  // namespace

QString groupTitle(const QString& title) {
  // The bytes need a variable of their own: the view passed on only points into them, so they have
  // to live until upper returns.
  const QByteArray utf8 = title.toUtf8();
  return qs(platform::text::upper(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))));
}

SettingsGroup::SettingsGroup(const QString& title, std::optional<QString> footer, QWidget* content, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* heading = new ElidedLabel(groupTitle(title), Qt::ElideRight, this);
  QFont font = theme::font(11, QFont::DemiBold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  heading->setFont(font);
  heading->setContentsMargins(6, 0, 0, 0);
  setTextColor(heading, theme::white(0.6));
  column->addWidget(heading);
  card_ = new Card(this);
  card_->bodyLayout()->setSpacing(12);
  if (content != nullptr) card_->bodyLayout()->addWidget(content);
  column->addWidget(card_);
  // Without a footer there is no label and no gap of 8 under the card; an empty string would still
  // add both.
  if (footer) {
    auto* note = new WrapLabel(*footer, this);
    note->setFont(theme::font(11.5));
    note->setContentsMargins(6, 0, 6, 0);
    setTextColor(note, theme::white(0.6));
    column->addWidget(note);
  }
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void SettingsGroup::addRow(QWidget* row) { card_->bodyLayout()->addWidget(row); }

SettingRow::SettingRow(const QString& label, std::optional<QString> detail, std::optional<QString> icon,
                       QWidget* control, QWidget* parent)
    : QWidget(parent), control_(control) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  if (icon) row->addWidget(new IconTile(*icon, this), 0, Qt::AlignVCenter);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  auto* main = new ElidedLabel(label, Qt::ElideRight, this);
  main->setFont(theme::font(13, QFont::Medium));
  setTextColor(main, Qt::white);
  text->addWidget(main);
  if (detail) {
    auto* second = new WrapLabel(*detail, this);
    second->setFont(theme::font(11.5));
    setTextColor(second, theme::white(0.6));
    text->addWidget(second);
  }
  // Stretch 1 gives the text the spare width, which pushes the control to the trailing edge; with
  // a null control the text runs to the row's end.
  row->addLayout(text, 1);
  // The row's spacing keeps at least 12 before the control.
  if (control != nullptr) row->addWidget(control, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

}  // namespace ui
