#pragma once

#include "form/design_scale.h"
#include "form/form_rect.h"

#include <QPoint>
#include <QRect>

class QFont;
class QString;

namespace velmora {

inline QRect ToQRect(const FormRect& r) { return {r.left, r.top, r.width, r.height}; }
inline QPoint ToQPoint(const FormPoint& p) { return {p.left, p.top}; }

// A platform font (the boxes', the menus') grown the way the window's text is.
QFont Grown(const DesignScale& scale, const QFont& font);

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
