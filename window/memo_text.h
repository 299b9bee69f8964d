#pragma once

#include "engine/error.h"

#include <QString>
#include <cstddef>
#include <string_view>

namespace velmora {

// The most story text the text area takes, in bytes as the engine hands it
// (each line with its CR LF). Past it the page is refused with an error box:
// a text area holding more would keep the reader waiting for seconds.
inline constexpr std::size_t kMemoTextLimit = std::size_t{16} << 20;
// Qt lays out a paragraph whole, so a longer line is shown in pieces of this
// many characters, each its own paragraph.
inline constexpr qsizetype kMemoPiece = 16384;
// A paragraph costs Qt far more than a character, so a text of more lines
// keeps its lines together, about kMemoPiece characters to a paragraph, with
// line breaks between them that look and copy as the line ends they are.
inline constexpr qsizetype kMemoParagraphLines = 10000;

// A page too long for the text area.
class MemoTextTooLong : public Error {
 public:
  explicit MemoTextTooLong(std::size_t bytes);
};

// The text area's text for a story's text: its lines as the controls show
// them (ControlText), in paragraphs Qt lays out quickly. Throws
// MemoTextTooLong past kMemoTextLimit.
QString MemoText(std::string_view cp932);

}  // namespace velmora
