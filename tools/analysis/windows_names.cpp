#include "tools/analysis/windows_names.h"

#include "display/cp932.h"

#include <string>

namespace velmora {
namespace {

// Characters Windows takes as wildcards or forbids in a name: opening such a
// name fails with "I/O ｴﾗｰ (123)" (a colon names a stream of another file).
constexpr std::u32string_view kForbidden = U"?*<>|\":";

std::string Shown(char32_t c) {
  if (c < 0x20) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 15];
  }
  std::string text = "'";
  AppendUtf8(text, c);
  return text + "'";
}

}  // namespace

std::string WindowsNameSlip(std::string_view detail_id) {
  // Each folder's name ends before a separator; the last part ends in ".txt".
  char32_t before = U'\0';
  for (std::size_t at = 0; at < detail_id.size();) {
    const Cp932Char c = DecodeCp932Char(detail_id, at);
    at += c.size;
    if (c.code_point == U'\\') return "'\\' separates folders there";
    if (c.code_point < 0x20 || kForbidden.find(c.code_point) != std::u32string_view::npos) {
      return "Windows allows no " + Shown(c.code_point) + " in a file name: the reader shows \"I/O \xEF\xBD\xB4\xEF\xBE\x97\xEF\xBD\xB0 (123)\" there";
    }
    if (c.code_point == U'/' && (before == U'.' || before == U' ')) {
      return "Windows drops the dot or blank that ends a folder's name";
    }
    before = c.code_point;
  }
  return {};
}

std::u32string WindowsFolded(std::string_view detail_id) {
  std::u32string folded;
  for (std::size_t at = 0; at < detail_id.size();) {
    const Cp932Char c = DecodeCp932Char(detail_id, at);
    at += c.size;
    char32_t u = c.code_point;
    // The letters of CP932 that have two cases: Latin, full-width Latin, Greek and Cyrillic.
    if ((u >= U'a' && u <= U'z') || (u >= 0xFF41 && u <= 0xFF5A) || (u >= 0x03B1 && u <= 0x03C9 && u != 0x03C2) ||
        (u >= 0x0430 && u <= 0x044F)) {
      u -= 0x20;
    } else if (u == 0x0451) {
      u = 0x0401;  // ё
    }
    folded.push_back(u);
  }
  return folded;
}

}  // namespace velmora
