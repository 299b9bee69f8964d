#pragma once

#include <QRect>

class QFont;
class QString;

namespace velmora {

// The form was drawn at 96 pixels per inch with 12-pixel text. On another
// screen the text grows with the screen's pixels per inch and, once its height
// is no longer 12, every drawn bound grows with the text.
class DesignScale {
 public:
  static constexpr int kDesignPixelsPerInch = 96;
  static constexpr int kDesignTextHeight = 12;

  explicit DesignScale(int pixels_per_inch = kDesignPixelsPerInch);

  int pixels_per_inch() const { return pixels_per_inch_; }
  // The window's text height in pixels.
  int text_height() const { return text_height_; }
  // A drawn length on this screen.
  int Bound(int design) const;
  QRect Bounds(int left, int top, int width, int height) const;
  // A platform font (the boxes', the menus') grown the way the window's text is.
  QFont Grown(const QFont& font) const;

 private:
  int pixels_per_inch_;
  int text_height_;
};

// Pixels per inch in the pixels the window is laid out in. Where the platform
// already scales (`device_pixel_ratio` above 1) its pixels are the screen's and
// only its own logical figure counts; otherwise a logical figure other than 96
// is the desktop's choice, and failing that the X server's own figure is
// (0 when there is none).
int DesktopPixelsPerInch(double logical_dpi, double device_pixel_ratio, int x_server_dpi);
// The same, read from the primary screen and the X server.
int DesktopPixelsPerInch();

// The face the form asks for: "ＭＳ Ｐゴシック". Where it is not installed the
// whole face is substituted by a Japanese proportional Gothic face that is, so
// Latin letters and Japanese come from one font.
QString DesignFace();
QFont WindowFont(const DesignScale& scale);

}  // namespace velmora
