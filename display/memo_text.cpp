/*
 * Builds the text a control receives for a page, with line ends of the control's own kind.
 * ControlText supplies the lines, Utf16 widens them, and one pass copies each line while counting
 * the characters in the open paragraph. That count decides where a paragraph is closed.
 */
#include "display/memo_text.h"

#include "display/display_text.h"

#include <algorithm>

namespace velmora {
namespace {

// Our own UTF-8, of characters CP932 has, all in the Basic Multilingual
// Plane: so a cut anywhere in the UTF-16 falls between two characters.
std::u16string Utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const auto next = [&](std::size_t k) { return static_cast<char16_t>(static_cast<unsigned char>(utf8[i + k]) & 0x3F); };
    if (b < 0x80) {
      out.push_back(b);
      i += 1;
    } else if (b < 0xE0 && i + 1 < utf8.size()) {
      out.push_back(static_cast<char16_t>((b & 0x1F) << 6 | next(1)));
      i += 2;
    } else if (i + 2 < utf8.size()) {
      // Three bytes carry 4, 6 and 6 bits: E3 81 82 gives 0x3000 | 0x40 | 0x02, which is U+3042.
      out.push_back(static_cast<char16_t>((b & 0x0F) << 12 | next(1) << 6 | next(2)));
      i += 3;
    } else {
      out.push_back(u'\uFFFD');
      i = utf8.size();
    }
  }
  return out;
}

}  // namespace

std::u16string MemoText(std::string_view cp932, const MemoLineEnds& ends) {
  const std::u16string lines = Utf16(ControlText(cp932));
  const bool keep_together =
      ends.in_paragraph != u'\0' &&
      static_cast<std::size_t>(std::count(lines.begin(), lines.end(), u'\n')) > kMemoParagraphLines;
  std::u16string shown;
  // `ends.piece` divides here, so it must not be zero.
  shown.reserve(lines.size() + (lines.size() / ends.piece + 1) * ends.line_end.size());
  std::size_t paragraph = 0;  // characters in the paragraph being filled
  for (std::size_t start = 0; start < lines.size();) {
    std::size_t end = lines.find(u'\n', start);
    if (end == std::u16string::npos) end = lines.size();
    for (std::size_t at = start; at < end;) {
      // The cut waits until another character is due, so a line of exactly `piece` characters gets
      // no extra line end. With a piece of 4, a line of 10 comes out as 4, 4 and 2.
      if (paragraph >= ends.piece) {
        shown += ends.line_end;
        paragraph = 0;
      }
      const std::size_t take = std::min(end - at, ends.piece - paragraph);
      shown.append(lines, at, take);
      paragraph += take;
      at += take;
    }
    if (end == lines.size()) break;
    // A line end inside a paragraph counts as one of its characters.
    if (keep_together && paragraph < ends.piece) {
      shown += ends.in_paragraph;
      ++paragraph;
    } else {
      shown += ends.line_end;
      paragraph = 0;
    }
    start = end + 1;
  }
  return shown;
}

}  // namespace velmora
