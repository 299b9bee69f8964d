/*
 * Joins the display code's UTF-16 result to Qt's own string type.
 */
#include "window/memo_text.h"

#include "display/memo_text.h"

#include <QChar>

namespace velmora {

QString MemoText(std::string_view cp932) {
  // The second argument selects the display overload, so this does not recurse.
  const std::u16string text = MemoText(cp932, MemoLineEnds{u"\n", QChar::LineSeparator});
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace velmora
