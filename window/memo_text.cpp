/*
 * Turns a story's CP932 bytes into the text area's string, or refuses them by byte count before
 * any decoding. Decoded lines are copied run by run, and a paragraph ends at a line feed or once
 * it holds kMemoPiece characters. The refusal's message is itself built in CP932.
 */
#include "window/memo_text.h"

#include "window/qt_text.h"

#include <QChar>
#include <algorithm>
#include <string>

namespace velmora {
namespace {

// ﾃｷｽﾄが長すぎて表示できません (, ﾊﾞｲﾄ; 上限 and ﾊﾞｲﾄ), in CP932 bytes
constexpr const char kTooLong[] =
    "\xC3\xB7\xBD\xC4\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xC4\x95\x5C\x8E\xA6\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1"
    " (";
constexpr const char kBytesUpTo[] = " \xCA\xDE\xB2\xC4; \x8F\xE3\x8C\xC0 ";
constexpr const char kBytes[] = " \xCA\xDE\xB2\xC4)";

// 16777216 as 16,777,216.
std::string Grouped(std::size_t n) {
  std::string digits = std::to_string(n);
  // Works leftwards from the end: 16777216 has 8 digits, so commas go in at 5 and then 2. The
  // index is signed so that a number of three digits or fewer skips the loop instead of wrapping.
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

std::string TooLongMessage(std::size_t bytes) {
  return kTooLong + Grouped(bytes) + kBytesUpTo + Grouped(kMemoTextLimit) + kBytes;
}

}  // namespace

MemoTextTooLong::MemoTextTooLong(std::size_t bytes) : Error(TooLongMessage(bytes)) {}

QString MemoText(std::string_view cp932) {
  if (cp932.size() > kMemoTextLimit) throw MemoTextTooLong(cp932.size());
  const QString lines = ToQString(cp932);
  const bool keep_together = lines.count(QLatin1Char('\n')) > kMemoParagraphLines;
  QString shown;
  shown.reserve(lines.size() + lines.size() / kMemoPiece + 1);
  qsizetype paragraph = 0;  // characters in the paragraph being filled
  for (qsizetype start = 0; start < lines.size();) {
    qsizetype end = lines.indexOf(QLatin1Char('\n'), start);
    if (end < 0) end = lines.size();
    for (qsizetype at = start; at < end;) {
      // Tested before copying, so a line of exactly 16384 characters gets no extra break, while
      // one of 20000 becomes 16384 and 3616.
      if (paragraph >= kMemoPiece) {
        shown += QLatin1Char('\n');
        paragraph = 0;
      }
      // CP932 has no character outside the Basic Multilingual Plane, so a cut anywhere
      // falls between two characters.
      const qsizetype take = std::min(end - at, kMemoPiece - paragraph);
      shown += QStringView(lines).mid(at, take);
      paragraph += take;
      at += take;
    }
    // The last line had no line feed, so none is added.
    if (end == lines.size()) break;
    // The separator counts towards the paragraph; a full one takes a real line feed instead.
    if (keep_together && paragraph < kMemoPiece) {
      shown += QChar(QChar::LineSeparator);
      ++paragraph;
    } else {
      shown += QLatin1Char('\n');
      paragraph = 0;
    }
    start = end + 1;
  }
  return shown;
}

}  // namespace velmora
