/*
 * Makes characters that would be unseen or obeyed show as visible marks. VisibleText starts from
 * CP932 and decodes as it goes, while PictureControls and TerminalSafe take UTF-8 and keep it
 * UTF-8. The three share AppendPicture, whose result tells the caller whether the byte still has
 * to be copied.
 */
#include "display/visible_text.h"

#include "display/cp932.h"
#include "display/display_text.h"
#include "display/editor_text.h"

#include <cctype>
#include <cstdio>

namespace velmora {
namespace {

// A control character's picture: U+2400 and on for 0 to 31, "␡" for DEL.
bool AppendPicture(std::string& out, unsigned char c) {
  // The pictures stand in the order of the codes, so LF, 0x0A, becomes U+240A.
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
      // The raw byte is printed rather than U+FFFD, so two different bad bytes stay distinct.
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
    // Going byte by byte is enough here: the bytes of a longer UTF-8 sequence are all 0x80 or
    // above, which AppendPicture leaves alone.
    if (!AppendPicture(out, static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

std::string TerminalSafe(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const std::size_t size = Utf8Length(utf8.substr(i));
    if (size == 0) {
      AppendUtf8(out, kReplacementCharacter);
      // Only one byte is skipped, so a good character right after a bad byte is still found.
      ++i;
      continue;
    }
    if (c == '\n' || c == '\t' || !AppendPicture(out, c)) {
      // U+0080 to U+009F, which a terminal may read as the start of a command.
      if (c == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
        char hex[16];
        // After the lead byte C2 the second byte equals the code point: C2 9B is shown as
        // ⟨U+009B⟩.
        std::snprintf(hex, sizeof hex, "\xE2\x9F\xA8U+%04X\xE2\x9F\xA9", static_cast<unsigned char>(utf8[i + 1]));
        out += hex;
      } else {
        out.append(utf8.substr(i, size));
      }
    }
    i += size;
  }
  return out;
}

}  // namespace velmora
