// Command lines for a POSIX shell.
#include "tools/cli/shell_line.h"

#include "display/editor_text.h"

#include <cctype>
#include <cstdio>

namespace velmora {
namespace {

// Calls `visit` with each character of `s` and whether a terminal could take
// it as a command or it would end the line: control characters (C0, DEL and
// C1) and bytes that are not UTF-8, one at a time.
template <typename Visit>
void ForEachCharacter(std::string_view s, const Visit& visit) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t size = Utf8Length(s.substr(i));
    const auto c = static_cast<unsigned char>(s[i]);
    const bool control =
        size == 0 || c < 0x20 || c == 0x7F || (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0);
    visit(s.substr(i, size == 0 ? 1 : size), control);
    i += size == 0 ? 1 : size;
  }
}

}  // namespace

// As it is when it is plain (letters, digits and "/._-+"), else in single
// quotes, or where it holds a control character or a byte that is not UTF-8,
// in the $'...' form (POSIX.1-2024's; bash, zsh and ksh read it) with each
// such byte as \xHH: the line stays one line that shows a terminal no command.
std::string ShellWord(std::string_view s) {
  bool plain = !s.empty();
  for (const char c : s) {
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                      std::string_view("/._-+").find(c) != std::string_view::npos);
  }
  if (plain) return std::string(s);
  bool escaped = false;
  ForEachCharacter(s, [&](std::string_view, bool control) { escaped = escaped || control; });
  if (!escaped) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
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

// printf '1\n2\n' | COMMAND, or COMMAND </dev/null.
std::string WithChoices(std::string_view command, const std::vector<int>& positions) {
  if (positions.empty()) return std::string(command) + " </dev/null";
  std::string line = "printf '";
  for (const int position : positions) line += std::to_string(position) + "\\n";
  return line.append("' | ").append(command);
}

std::string ShellPath(std::string_view path) { return ShellWord(path); }

std::string ShellComment(std::string_view text) { return "  # " + std::string(text); }

}  // namespace velmora
