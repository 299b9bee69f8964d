#include "window/frame_fit.h"

#include "window/window_manager.h"

#include <QRect>
#include <QRectF>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace velmora {

FrameFit::FrameFit(QWidget& window) : QObject(&window), window_(window), news_(new ManagerNews(window)) {
  connect(news_, &ManagerNews::frameChanged, this, &FrameFit::FrameChanged);
}

void FrameFit::SetOuterSize(QSize outer) {
  outer_ = outer;
  Place();
}

void FrameFit::FrameChanged(QMarginsF frame) {
  if (told_ && frame == frame_) return;
  told_ = true;
  frame_ = frame;
  if (window_.windowState() == Qt::WindowNoState) Place();
}

void FrameFit::Place() {
  // Until the manager has spoken, the platform's own guess (the offscreen one draws a frame).
  if (!told_ && window_.windowHandle() != nullptr) frame_ = QMarginsF(window_.windowHandle()->frameMargins());
  const QSizeF around(frame_.left() + frame_.right(), frame_.top() + frame_.bottom());
  const QSize client = outer_ ? (QSizeF(*outer_) - around).toSize().expandedTo(QSize(0, 0)) : window_.size();
  QRectF outer(QPointF(), QSizeF(client) + around);
  if (const QScreen* screen = window_.screen()) outer.moveCenter(QRectF(screen->geometry()).center());
  // The client's own rectangle, never move(): a window placed frame and all before it
  // is shown makes Qt ask the manager for north-west gravity, and then a frame that
  // Qt has not measured yet would be counted twice.
  window_.setGeometry(QRect((outer.topLeft() + QPointF(frame_.left(), frame_.top())).toPoint(), client));
}

}  // namespace velmora
