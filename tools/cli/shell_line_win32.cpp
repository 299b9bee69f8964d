// Command lines for cmd.exe, whose words the run-time's own parser hands a
// program as its arguments.
#include "tools/cli/shell_line.h"

#include "display/display_text.h"

#include <cctype>

namespace velmora {

// As it is when it is plain (letters, digits and "\/:._-+"), else in double
// quotes, inside which cmd.exe takes & | < > ^ ( ) as they are; backslashes
// before the closing quote are doubled, so that the run-time does not read
// the quote as one of the word's.
std::string ShellWord(std::string_view s) {
  bool plain = !s.empty();
  for (const char c : s) {
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                      std::string_view("\\/:._-+").find(c) != std::string_view::npos);
  }
  if (plain) return std::string(s);
  std::string q = "\"";
  for (const char c : s) q += c == '"' ? std::string("\\\"") : std::string(1, c);
  std::size_t trailing = 0;
  while (trailing < s.size() && s[s.size() - 1 - trailing] == '\\') ++trailing;
  q.append(trailing, '\\');
  return q + "\"";
}

// cmd /c "echo 1& echo 2" | COMMAND, or COMMAND <NUL: each echo ends its line
// where the & or the quote stands, with no blank before the line end. A
// second cmd.exe echoes, since Wine's cmd.exe pipes no block in parentheses.
std::string WithChoices(std::string_view command, const std::vector<int>& positions) {
  if (positions.empty()) return std::string(command) + " <NUL";
  std::string line = "cmd /c \"";
  for (std::size_t i = 0; i < positions.size(); ++i) {
    line.append(i == 0 ? "echo " : "& echo ").append(std::to_string(positions[i]));
  }
  return line.append("\" | ").append(command);
}

std::string ShellPath(std::string_view path) { return ShellWord(DisplayText(path)); }

// REM takes the rest of the line, whatever it holds.
std::string ShellComment(std::string_view text) { return "  & rem " + std::string(text); }

}  // namespace velmora
