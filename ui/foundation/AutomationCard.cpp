#include "ui/foundation/AutomationCard.hpp"

#include "state/Store.hpp"
#include "state/Work.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Switch.hpp"
#include "ui/foundation/Theme.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ui {
namespace {

// One switch row: the two lines of text on the leading side, the switch on
// the trailing one.
Switch* addRow(QVBoxLayout* column, QWidget* parent, const QString& title, const QString& detail, bool on) {
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* first = new WrapLabel(title, parent);
  first->setFont(theme::font(theme::TextStyle::callout));
  QFont semibold = first->font();
  semibold.setWeight(QFont::DemiBold);
  first->setFont(semibold);
  setTextColor(first, Qt::white);
  auto* second = new WrapLabel(detail, parent);
  second->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(second, theme::white(theme::kSecondary));
  texts->addWidget(first);
  texts->addWidget(second);
  row->addLayout(texts, 1);
  auto* control = new Switch(on, parent);
  row->addWidget(control, 0, Qt::AlignVCenter);
  column->addLayout(row);
  return control;
}

}  // namespace

AutomationCard::AutomationCard(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new Card(this);
  outer->addWidget(card);
  QVBoxLayout* column = card->bodyLayout();
  column->setSpacing(8);

  const Services& s = services();
  const bool autoOn = store_.autoCleanPending().value_or(s.autoCleanEnabled ? s.autoCleanEnabled() : false);
  auto_ = addRow(column, card->body(), QStringLiteral("Nettoyage automatique chaque dimanche"),
                 QStringLiteral("Seulement les caches sans risque, avec une notification du résultat."), autoOn);
  login_ = addRow(column, card->body(), QStringLiteral("Zelvan Clean dans la barre des menus dès le démarrage"),
                  QStringLiteral("Petite goutte en haut de l'écran : mesures en direct et nettoyage rapide."), false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

  // Only the user's own changes write (the answer of the log-in query does
  // not): clicked, not toggled.
  // Both are written on a worker; nothing waits for them.
  connect(auto_, &QAbstractButton::clicked, this, [this](bool on) { store_.setAutoClean(on); });
  connect(login_, &QAbstractButton::clicked, this, [this](bool on) { store_.setLaunchAtLogin(on); });
}

void AutomationCard::appeared() {
  if (asked_) return;
  asked_ = true;
  auto enabled = services().launchAtLoginEnabled;
  if (!enabled) return;
  work::then<bool>(work::shared(), work::Priority::utility, this, std::move(enabled),
                   [this](bool on) { login_->setChecked(on); });
}

void AutomationCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A picture lays the window out without putting it on screen: no work then.
  if (!window()->testAttribute(Qt::WA_DontShowOnScreen)) appeared();
}

}  // namespace ui
