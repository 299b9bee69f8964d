/*
 * Decodes through UTF-8 and passes the length along, so no terminator is searched for.
 */
#include "window/qt_text.h"

#include "display/display_text.h"

#include <string>

namespace velmora {

QString ToQString(std::string_view cp932) {
  const std::string utf8 = ControlText(cp932);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace velmora
