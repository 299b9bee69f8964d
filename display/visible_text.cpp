#include "display/visible_text.h"

#include "display/cp932.h"

#include <cstdio>

namespace velmora {
namespace {

// A control character's picture: U+2400 and on for 0 to 31, "␡" for DEL.
bool AppendPicture(std::string& out, unsigned char c) {
  if (c < 0x20) {
    AppendUtf8(out, 0x2400 + c);
  } else if (c == 0x7F) {
    AppendUtf8(out, 0x2421);
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string VisibleText(std::string_view cp932) {
  std::string out;
  for (std::size_t i = 0; i < cp932.size();) {
    const auto b = static_cast<unsigned char>(cp932[i]);
    if (b < 0x80) {
      if (b == ' ') {
        out += "\xE2\x90\xA3";  // ␣
      } else if (!AppendPicture(out, b)) {
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    const Cp932Char c = DecodeCp932Char(cp932, i);
    if (c.code_point == kReplacementCharacter) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\xE2\x9F\xA8%02X\xE2\x9F\xA9", b);  // ⟨XX⟩
      out += hex;
    } else if (c.code_point == 0x3000) {
      out += "\xE2\x90\xA2";  // an ideographic blank as ␢
    } else {
      AppendUtf8(out, c.code_point);
    }
    i += c.size;
  }
  return out;
}

std::string PictureControls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    if (!AppendPicture(out, static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

}  // namespace velmora
