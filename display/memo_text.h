#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// A text control lays out a line whole, so a line of more than this many
// characters is shown in pieces of that many, each a line of its own.
inline constexpr std::size_t kMemoPiece = 16384;
// A control that lays out paragraphs pays far more for one than for a
// character, so a text of more lines keeps its lines together, about
// kMemoPiece characters to a paragraph, with line ends inside a paragraph.
inline constexpr std::size_t kMemoParagraphLines = 10000;

// How a control ends its lines, and the longest it lays out quickly.
struct MemoLineEnds {
  std::u16string_view line_end;   // between paragraphs and at each cut
  char16_t in_paragraph = u'\0';  // a line end inside a paragraph; none for a control without paragraphs
  std::size_t piece = kMemoPiece;
};

// The text area's text for a story's text, in UTF-16 for the control: its
// lines as the controls show them (ControlText), a line longer than
// kMemoPiece characters cut into pieces, and past kMemoParagraphLines lines
// the lines kept together where `ends` has a line end inside a paragraph.
// The one rule both windows show a page by.
std::u16string MemoText(std::string_view cp932, const MemoLineEnds& ends);

}  // namespace velmora
