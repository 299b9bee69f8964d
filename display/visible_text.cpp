#include "display/visible_text.h"

#include "display/cp932.h"
#include "display/display_text.h"
#include "display/editor_text.h"
#include "engine/move_engine.h"

#include <cctype>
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

std::string TerminalSafe(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const std::size_t size = Utf8Length(utf8.substr(i));
    if (size == 0) {
      AppendUtf8(out, kReplacementCharacter);
      ++i;
      continue;
    }
    if (c == '\n' || c == '\t' || !AppendPicture(out, c)) {
      // U+0080 to U+009F, which a terminal may read as the start of a command.
      if (c == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
        char hex[16];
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

namespace {

// The bytes of `s` that a terminal could take as a command or that would end
// the line: control characters (C0, DEL and C1) and bytes that are not UTF-8.
// Each is the size of its character, or 0 for a byte that starts none.
template <typename Visit>
void ForEachCharacter(std::string_view s, const Visit& visit) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t size = Utf8Length(s.substr(i));
    const auto c = static_cast<unsigned char>(s[i]);
    const bool control = size == 0 || c < 0x20 || c == 0x7F || (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0);
    visit(s.substr(i, size == 0 ? 1 : size), control);
    i += size == 0 ? 1 : size;
  }
}

}  // namespace

std::string ShellQuoted(std::string_view s) {
  bool plain = !s.empty();
  bool escaped = false;
  for (const char c : s) {
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                      std::string_view("/._-+").find(c) != std::string_view::npos);
  }
  if (plain) return std::string(s);
  ForEachCharacter(s, [&](std::string_view, bool control) { escaped = escaped || control; });
  if (!escaped) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
  // Such a word is written in the $'...' form (POSIX.1-2024's; bash, zsh and
  // ksh read it), each such byte as \xHH: the line stays one line, shows no
  // command to a terminal and still gives the word's very bytes.
  std::string q = "$'";
  ForEachCharacter(s, [&](std::string_view character, bool control) {
    if (!control) {
      q += character == "'" ? "\\'" : character == "\\" ? "\\\\" : std::string(character);
      return;
    }
    for (const char b : character) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(b));
      q += hex;
    }
  });
  return q + "'";
}

std::string PlayStartOptions(const StartState& state) {
  std::string options = " --from " + ShellQuoted(DisplayText(state.move));
  if (state.ended.empty()) return options;
  std::string keys;
  for (const std::string& key : state.ended) keys += (keys.empty() ? "" : ",") + DisplayText(key);
  return options + " --events " + ShellQuoted(keys);
}

}  // namespace velmora
