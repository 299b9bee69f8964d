#include "window/boxes.h"

#include "display/error_text.h"
#include "window/qt_text.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

namespace velmora {
namespace {

// No parent: both boxes are centred on the screen, not on the window.
void Run(QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  QAbstractButton* ok = box.button(QMessageBox::Ok);
  ok->setText(QStringLiteral("OK"));
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(ok);
  box.setTextFormat(Qt::PlainText);
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    label->setWordWrap(true);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      label->setMaximumWidth(screen->availableGeometry().width() / 2);
  }
  box.exec();
}

}  // namespace

void ShowMessageBox(std::string_view cp932_text) { Run(QMessageBox::NoIcon, ToQString(cp932_text)); }

void ShowErrorBox(std::string_view cp932_message) {
  Run(QMessageBox::Critical, ToQString(ErrorBoxText(cp932_message)));
}

}  // namespace velmora
