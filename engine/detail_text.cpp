/*
 * Collects a page from a LineReader as one string and refuses a page past the limit. The overloads
 * for bytes and for a path only set up the reader, so the counting and the bound live in one loop.
 * A refused page is still read to its end, because the error reports its full size.
 */
#include "engine/detail_text.h"

#include "engine/line_reader.h"

namespace velmora {
namespace {

// ﾃｷｽﾄが長すぎて表示できません (, ﾊﾞｲﾄ; 上限 and ﾊﾞｲﾄ), in CP932 bytes
constexpr std::string_view kTooLong =
    "\xC3\xB7\xBD\xC4\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xC4\x95\x5C\x8E\xA6\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1"
    " (";
constexpr std::string_view kBytesUpTo = " \xCA\xDE\xB2\xC4; \x8F\xE3\x8C\xC0 ";
constexpr std::string_view kBytes = " \xCA\xDE\xB2\xC4)";

std::string TooLongMessage(std::uint64_t shown_bytes) {
  return std::string(kTooLong) + Grouped(shown_bytes) + std::string(kBytesUpTo) + Grouped(kDetailTextLimit) +
         std::string(kBytes);
}

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

DetailTextTooLong::DetailTextTooLong(std::uint64_t shown_bytes)
    : Error(TooLongMessage(shown_bytes)), shown_bytes_(shown_bytes) {}

std::string ShownDetailText(LineReader& lines) {
  std::string text;
  std::uint64_t shown = 0;
  std::string_view piece;
  bool more = false;
  while (lines.NextPiece(piece, more)) {
    // A long line may come in several pieces, and only its last one adds the CR LF: "abc" counts 5
    // bytes however it is split.
    shown += piece.size() + (more ? 0 : kLineEnd.size());
    if (shown > kDetailTextLimit) {
      // Past the bound the page is only counted: its memory goes back at once.
      if (text.capacity() != 0) std::string().swap(text);
      continue;
    }
    // The count was checked before this append, so the text stays within the limit; a page of
    // exactly 16,777,216 bytes is accepted.
    text.append(piece);
    if (!more) text.append(kLineEnd);
  }
  if (shown > kDetailTextLimit) throw DetailTextTooLong(shown);
  return text;
}

std::string ShownDetailText(std::string_view bytes) {
  LineReader lines(bytes);
  return ShownDetailText(lines);
}

std::string ReadDetailText(const std::string& path) {
  LineReader lines = LineReader::Open(path);
  return ShownDetailText(lines);
}

}  // namespace velmora
