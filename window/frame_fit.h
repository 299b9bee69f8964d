#pragma once

#include <QMargins>
#include <QObject>
#include <QSize>
#include <optional>

class QWidget;

namespace velmora {

class ManagerNews;

// Keeps a top-level window's frame, the window manager's border and title bar
// included, centred on its screen and, when asked, at a given outer size. The
// frame is known only once the manager tells its extents, so each time they
// change the window is fitted again (not while it is maximised or minimised).
class FrameFit : public QObject {
  Q_OBJECT

 public:
  explicit FrameFit(QWidget& window);

  // The outer size the frame is to have from now on.
  void SetOuterSize(QSize outer);
  // Fits and centres the window with the frame known so far.
  void Place();

  QMarginsF frame() const { return frame_; }
  ManagerNews& news() { return *news_; }

 private:
  void FrameChanged(QMarginsF frame);

  QWidget& window_;
  ManagerNews* news_;
  QMarginsF frame_;
  bool told_ = false;  // the manager has told the frame's extents
  std::optional<QSize> outer_;
};

}  // namespace velmora
