#include "window/shown_text.h"

#include "engine/display_text.h"

#include <string>

namespace velmora {

QString ShownText(std::string_view cp932) {
  const std::string utf8 = DisplayText(cp932);
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  // Qt's text area shows a CR as a separate glyph, so each line end becomes one LF.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  text.replace(QChar(u'\0'), QChar(kNulMark));
  return text;
}

}  // namespace velmora
