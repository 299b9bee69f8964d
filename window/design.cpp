/*
 * Works out the pixel density and the fonts for the Qt window. The density is chosen from Qt's
 * screen values and the X server's, and a DesignScale turns it into font sizes in pixels.
 */
#include "window/design.h"

#include "window/window_manager.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <cmath>

namespace velmora {

QFont Grown(const DesignScale& scale, const QFont& font) {
  if (scale.pixels_per_inch() == DesignScale::kDesignPixelsPerInch) return font;
  QFont grown = font;
  // QFontInfo gives the size in pixels even for a font that was set in points.
  grown.setPixelSize(scale.ByScreen(QFontInfo(font).pixelSize()));
  return grown;
}

int DesktopPixelsPerInch(double logical_dpi, double device_pixel_ratio, int x_server_dpi) {
  const int logical = static_cast<int>(std::lround(logical_dpi));
  // With a ratio other than 1, the X server's value is not consulted. At ratio 1, a logical 120 is
  // returned as it is, and only the design's own value gives way to the server's.
  if (std::abs(device_pixel_ratio - 1.0) > 1e-6) return logical > 0 ? logical : DesignScale::kDesignPixelsPerInch;
  if (logical > 0 && logical != DesignScale::kDesignPixelsPerInch) return logical;
  return x_server_dpi > 0 ? x_server_dpi : DesignScale::kDesignPixelsPerInch;
}

int DesktopPixelsPerInch() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return DesignScale::kDesignPixelsPerInch;
  return DesktopPixelsPerInch(screen->logicalDotsPerInch(), screen->devicePixelRatio(), XServerPixelsPerInch());
}

QString DesignFace() {
  static const QString face = [] {
    QString design = QStringLiteral("ＭＳ Ｐゴシック");
    if (!QFontDatabase::hasFamily(design)) {
      QStringList installed;
      for (const char* gothic : {"IPAPGothic", "VL PGothic", "Noto Sans CJK JP", "IPAexGothic", "Takao PGothic"}) {
        const QString family = QString::fromUtf8(gothic);
        if (QFontDatabase::hasFamily(family)) installed << family;
      }
      // Qt tries the substitutes in list order, so the first installed one wins.
      QFont::insertSubstitutions(design, installed);
    }
    return design;
  }();
  return face;
}

QFont WindowFont(const DesignScale& scale) {
  QFont font(DesignFace());
  font.setPixelSize(scale.text_height());
  return font;
}

}  // namespace velmora
