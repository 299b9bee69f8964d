#include "window/boxes.h"

#include "display/error_text.h"
#include "window/design.h"
#include "window/frame_fit.h"
#include "window/qt_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

namespace velmora {
namespace {

// The width a title bar needs to show the caption whole beside a window
// manager's icon and its buttons, each about as wide as two lines of text.
int TitleBarRoom(const QFont& font, const QString& caption) {
  QFont bold = font;
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(caption) + 8 * QFontMetrics(font).height();
}

// Centred on the screen rather than on its owner, and only once Qt has shrunk
// it to its text: before that its centre is not the centre it will have.
class ReaderBox : public QMessageBox {
 public:
  ReaderBox(QWidget* owner, Icon icon, const QString& text)
      : QMessageBox(icon, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok, owner), fit_(new FrameFit(*this)) {
    setWindowModality(Qt::ApplicationModal);
    setTextFormat(Qt::PlainText);
    // One Gothic face for Latin letters and Japanese, at the desktop's size.
    QFont font = QApplication::font();
    font.setFamily(DesignFace());
    setFont(font);
    QAbstractButton* ok = button(QMessageBox::Ok);
    ok->setText(QStringLiteral("OK"));
    setDefaultButton(QMessageBox::Ok);
    setEscapeButton(ok);
    if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      label->setWordWrap(true);
      // The box is laid out at its label's least width: as wide as the text's
      // longest line, up to half the screen, past which it wraps.
      const int half = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().width() / 2
                                                        : QWIDGETSIZE_MAX;
      const int lines = QFontMetrics(font).boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), 0, text).width();
      label->setMinimumWidth(std::max(TitleBarRoom(font, windowTitle()), std::min(lines, half)));
      label->setMaximumWidth(half);
    }
    // A box with a place of its own is not placed again by QDialog before it shrinks.
    fit_->Place();
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    fit_->Place();
  }

 private:
  FrameFit* fit_;
};

void Run(QWidget* owner, QMessageBox::Icon icon, const QString& text) {
  ReaderBox box(owner, icon, text);
  box.exec();
}

}  // namespace

void ShowMessageBox(QWidget* owner, std::string_view cp932_text) {
  Run(owner, QMessageBox::NoIcon, ToQString(cp932_text));
}

void ShowErrorBox(QWidget* owner, std::string_view cp932_message) {
  Run(owner, QMessageBox::Critical, ToQString(ErrorBoxText(cp932_message)));
}

}  // namespace velmora
