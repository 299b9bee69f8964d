// The command lines the tools give people to paste, in the form this
// platform's shell reads, the word's very bytes given back to the program.
#include "tools/cli/shell_line.h"

#include "engine/move_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

struct WordCase {
  const char* name;
  std::string word, posix, cmd;
};

TEST(ShellLine, AWordIsGivenBackWhole) {
  const std::vector<WordCase> cases = {
      {"plain", "sample/run", "sample/run", "sample/run"},
      {"a Windows path", "C:\\velmora\\velmora-play.exe", "'C:\\velmora\\velmora-play.exe'",
       "C:\\velmora\\velmora-play.exe"},
      {"blanks and a quote", "my story's", "'my story'\\''s'", "\"my story's\""},
      {"a folder's closing backslash", "C:\\my story\\", "'C:\\my story\\'", "\"C:\\my story\\\\\""},
      {"cmd.exe's own characters", "a&b|c", "'a&b|c'", "\"a&b|c\""},
      {"Japanese", "物語", "'物語'", "\"物語\""},
      {"a line end", "a\nb", "$'a\\x0Ab'", "\"a\nb\""},
      {"a title command, its quote and backslash", "\x1B]0;it's\\\x07", "$'\\x1B]0;it\\'s\\\\\\x07'",
       "\"\x1B]0;it's\\\x07\""},
      {"C1 and a byte that is not UTF-8", "\xC2\x9B\x95\xA8", "$'\\xC2\\x9B\\x95\\xA8'", "\"\xC2\x9B\x95\xA8\""},
      {"empty", "", "''", "\"\""},
  };
  for (const WordCase& c : cases) {
#ifdef _WIN32
    EXPECT_EQ(ShellWord(c.word), c.cmd) << c.name;
#else
    EXPECT_EQ(ShellWord(c.word), c.posix) << c.name;
#endif
  }
}

// A path is the bytes files are named by, CP932 on Windows, shown there as
// its characters.
TEST(ShellLine, APathIsTheWordOfItsName) {
#ifdef _WIN32
  // The bytes 95 A8 8C EA are CP932 for 物語, while the expected literal is UTF-8, so this also
  // checks the conversion.
  EXPECT_EQ(ShellPath("C:\\\x95\xA8\x8C\xEA\\run"), "\"C:\\物語\\run\"");
#else
  EXPECT_EQ(ShellPath("/home/a/\xE7\x89\xA9\xE8\xAA\x9E/run"), "'/home/a/物語/run'");
#endif
}

TEST(ShellLine, ChoicesStartAndComment) {
  StartState start;
  start.move = "264";
  start.ended = {"001", "007"};
  const std::string play = "velmora-play -C run" + PlayStartOptions(start);
#ifdef _WIN32
  EXPECT_EQ(play, "velmora-play -C run --from 264 --events \"001,007\"");
#else
  EXPECT_EQ(play, "velmora-play -C run --from 264 --events '001,007'");
#endif
#ifdef _WIN32
  // No blank stands before the &, since echo would print it after the 2.
  EXPECT_EQ(WithChoices(play, {2, 1}), "cmd /c \"echo 2& echo 1\" | " + play);
  // With no choices, input is the null device, so a read meets end of file at once rather than
  // waiting on the terminal.
  EXPECT_EQ(WithChoices(play, {}), play + " <NUL");
  EXPECT_EQ(ShellComment("it ends on move 005"), "  & rem it ends on move 005");
#else
  EXPECT_EQ(WithChoices(play, {2, 1}), "printf '2\\n1\\n' | " + play);
  EXPECT_EQ(WithChoices(play, {}), play + " </dev/null");
  // The blanks matter: # starts a comment only at the start of a word.
  EXPECT_EQ(ShellComment("it ends on move 005"), "  # it ends on move 005");
#endif
}

}  // namespace
}  // namespace velmora
