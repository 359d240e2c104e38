/*
 * Builds a small modal window as one column: icon, name, version line, credits and an OK button.
 * The constructor does all the layout, makes its text labels through line() and takes the version
 * from versionLine(), which is static and so needs no window. The widgets belong to the dialog
 * through Qt parenting, so nothing here is deleted by hand.
 */
#include "shell/AboutDialog.hpp"

#include "platform/MainBundle.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/foundation/ZelvanIcon.hpp"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text format keeps Qt from reading markup in a string such as the bundle's version values.
// The parent owns the returned label.
QLabel* line(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setAlignment(Qt::AlignHCenter);
  ui::setTextColor(label, colour);
  return label;
}

}  // namespace

// Values "1.2" and "34" give "Version 1.2 (34)"; with both absent the fixed parts remain, an empty
// pair of parentheses included.
QString AboutDialog::versionLine() {
  const std::string shortVersion = platform::mainBundleString("CFBundleShortVersionString").value_or("");
  const std::string build = platform::mainBundleString("CFBundleVersion").value_or("");
  return QStringLiteral("Version ") + QString::fromStdString(shortVersion) + QStringLiteral(" (") +
         QString::fromStdString(build) + QStringLiteral(")");
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("À propos de Zelvan Clean"));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 24, 32, 20);
  column->setSpacing(8);

  const double ratio = devicePixelRatioF();
  // Drawn in device pixels, then tagged with the ratio: at ratio 2 the image is 512 pixels wide
  // and still fills the 256-unit label, sharp rather than scaled up.
  QImage image = ZelvanIcon::image(256 * ratio, AppIcon::accent(), ZelvanIcon::Glyph::clean);
  image.setDevicePixelRatio(ratio);
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("aboutIcon"));
  icon->setPixmap(QPixmap::fromImage(image));
  icon->setFixedSize(256, 256);
  column->addWidget(icon, 0, Qt::AlignHCenter);

  column->addWidget(line(QStringLiteral("Zelvan Clean"), ui::theme::font(ui::theme::TextStyle::title3),
                         ui::theme::white(), this));
  column->addWidget(line(versionLine(), ui::theme::font(ui::theme::TextStyle::callout),
                         ui::theme::white(ui::theme::kSecondary), this));
  column->addSpacing(6);
  auto* credits = line(QString::fromUtf8(kCredits), ui::theme::font(12, QFont::Medium), ui::theme::white(), this);
  credits->setObjectName(QStringLiteral("aboutCredits"));
  column->addWidget(credits);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  column->addSpacing(8);
  column->addWidget(buttons);
  // Ties the window to its layout's size hint, so the user cannot resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}
