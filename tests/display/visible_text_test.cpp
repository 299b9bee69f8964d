#include "display/visible_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// Whatever bytes reach a terminal, none is a control character but LF and
// TAB, and none can start a sequence the terminal would act on.
TEST(TerminalSafe, LeavesNoCommandForTheTerminal) {
  struct Case {
    const char* name;
    std::string utf8, shown;
  };
  const std::vector<Case> cases = {
      {"plain text, lines and tabs", "灯台\n\ta 😀", "灯台\n\ta 😀"},
      {"title and clipboard", "\x1B]0;t\x07\x1B]52;c;eA==\x1B\\", "␛]0;t␇␛]52;c;eA==␛\\"},
      {"clear screen, CR, NUL, DEL", std::string("\x1B[2J\r\0\x7F", 7), "␛[2J␍␀␡"},
      {"C1 CSI as a character",
       "a\xC2\x9B"
       "2Jb\xC2\x85",
       "a⟨U+009B⟩2Jb⟨U+0085⟩"},
      {"the first character past C1 stays", "\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},
      {"CSI as a lone byte",
       "a\x9B"
       "2J",
       "a\xEF\xBF\xBD"
       "2J"},
      {"overlong ESC", "\xC0\x9B\xE0\x80\x9B", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a surrogate and past U+10FFFF", "\xED\xA0\x80\xF4\x90\x80\x80",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut short at the end", "x\xE3\x81", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalSafe(c.utf8), c.shown) << c.name;
}

// A word of a shell line gives the word's very bytes back, on one line that
// shows a terminal no command.
TEST(ShellQuoted, KeepsTheLineOneLineAndTheBytesExact) {
  struct Case {
    const char* name;
    std::string word, quoted;
  };
  const std::vector<Case> cases = {
      {"plain", "sample/run", "sample/run"},
      {"blanks and a quote", "my story's", "'my story'\\''s'"},
      {"Japanese", "物語", "'物語'"},
      {"a line end", "a\nb", "$'a\\x0Ab'"},
      {"a title command, its quote and backslash", "\x1B]0;it's\\\x07", "$'\\x1B]0;it\\'s\\\\\\x07'"},
      {"C1 and a byte that is not UTF-8", "\xC2\x9B\x95\xA8", "$'\\xC2\\x9B\\x95\\xA8'"},
      {"empty", "", "''"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellQuoted(c.word), c.quoted) << c.name;
}

}  // namespace
}  // namespace velmora
