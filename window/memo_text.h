#pragma once

#include <QString>
#include <string_view>

namespace velmora {

// The text area's text for a story's text: display/memo_text.h's pieces, a
// line end inside a paragraph kept together as Qt's line separator, which
// looks and copies as the line end it is.
QString MemoText(std::string_view cp932);

}  // namespace velmora
