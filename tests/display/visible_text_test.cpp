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

}  // namespace
}  // namespace velmora
