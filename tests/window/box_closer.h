#pragma once

#include <QMessageBox>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <vector>

namespace velmora::testing {

// What a test saw of one modal box before it closed it.
struct SeenBox {
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString text;
  QStringList buttons;
  bool ok_is_default = false;
  bool ok_is_escape = false;
  bool desktop_was_set = false;
  const QWidget* owner = nullptr;   // the widget the box belongs to
  bool owner_is_transient = false;  // the platform's window is transient for the owner's
  bool closed_by_reader = false;    // the click or key alone closed it
  QRect frame;                      // where it stood, frame included
  QRect screen;                     // the screen it stood on
  bool text_fits = false;           // its label had room for the whole text
};

// Watches for the application's modal box and closes each one it finds the
// way a reader would, recording what it showed first.
class BoxCloser : public QObject {
  Q_OBJECT

 public:
  enum class How { kClickOk, kEnter, kEscape };

  explicit BoxCloser(How how = How::kClickOk);

  const std::vector<SeenBox>& seen() const { return seen_; }

 private:
  void Poll();

  How how_;
  QTimer timer_;
  std::vector<SeenBox> seen_;
};

}  // namespace velmora::testing
