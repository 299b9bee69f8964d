/*
 * Checks the two steps that turn typed or piped input into choices: InputLines cuts a file
 * descriptor into lines, and ReadChoice sorts one line into a position, a name, nothing or a bad
 * line. ReadChoice is driven by a table of cases, since it needs only a string. The InputLines
 * tests put exact bytes in a scratch file or use its folder, open a descriptor on it and close
 * that themselves once reading is done.
 */
#include "tools/play/choice_input.h"

#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Kind = Choice::Kind;

struct ChoiceCase {
  const char* line;
  Kind kind;
  std::size_t position;  // kPosition
  // What should be left of the line: "10  # the last one" gives "10", while a bad line keeps its
  // leading blank, as in " 1".
  const char* text;
};

// Names the case in the test list.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
  *out << '"';
  for (const char* p = c.line; *p != '\0'; ++p) {
    // Written as escapes so that the cases "2" and "2\r" can be told apart in the list.
    if (*p == '\r') {
      *out << "\\r";
    } else if (*p == '\t') {
      *out << "\\t";
    } else {
      *out << *p;
    }
  }
  *out << '"';
}

class ReadChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ReadChoiceTest, ReadsTheLine) {
  const ChoiceCase& c = GetParam();
  const Choice choice = ReadChoice(c.line);
  EXPECT_EQ(choice.kind, c.kind);
  EXPECT_EQ(choice.text, c.text);
  // The other kinds carry 0 in the table only as a filler, so their position is not compared.
  if (c.kind == Kind::kPosition) {
    EXPECT_EQ(choice.position, c.position);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadChoiceTest,
    ::testing::Values(ChoiceCase{"2", Kind::kPosition, 2, "2"}, ChoiceCase{"2\r", Kind::kPosition, 2, "2"},
                      ChoiceCase{"10  # the last one", Kind::kPosition, 10, "10"},
                      ChoiceCase{"3# tight", Kind::kPosition, 3, "3"}, ChoiceCase{"4 \t", Kind::kPosition, 4, "4"},
                      ChoiceCase{"007", Kind::kPosition, 7, "007"},
                      // Too large for any list, and never an overflow.
                      ChoiceCase{"99999999999999999999999", Kind::kPosition, Choice::kTooFar,
                                 "99999999999999999999999"},
                      ChoiceCase{"", Kind::kNone, 0, ""}, ChoiceCase{"  \t", Kind::kNone, 0, ""},
                      ChoiceCase{"# a comment", Kind::kNone, 0, ""}, ChoiceCase{"   # indented", Kind::kNone, 0, ""},
                      ChoiceCase{" 1", Kind::kBad, 0, " 1"}, ChoiceCase{"x", Kind::kBad, 0, "x"},
                      ChoiceCase{"-1", Kind::kBad, 0, "-1"}, ChoiceCase{"-2147483648", Kind::kBad, 0, "-2147483648"},
                      ChoiceCase{"+1", Kind::kBad, 0, "+1"}, ChoiceCase{"1x", Kind::kBad, 0, "1x"},
                      ChoiceCase{"1 2", Kind::kBad, 0, "1 2"}, ChoiceCase{"a#b", Kind::kBad, 0, "a#b"},
                      // A name is the whole rest of the line: blanks, "#" and all.
                      ChoiceCase{"=Go north", Kind::kName, 0, "=Go north"},
                      ChoiceCase{"=Shout # loud ", Kind::kName, 0, "=Shout # loud "},
                      ChoiceCase{"=", Kind::kName, 0, "="}));

TEST(ReadChoiceTest, NameIsWhatFollowsTheSign) {
  EXPECT_EQ(ReadChoice("=木箱を開ける\r").name, "木箱を開ける");
  EXPECT_EQ(ReadChoice("= a ").name, " a ");
}

std::vector<std::string> AllLines(InputLines& in) {
  std::vector<std::string> lines;
  // An empty line still counts as read, so the loop ends at the end of input and not at the first
  // blank line.
  for (std::string line; in.Next(line);) lines.push_back(line);
  return lines;
}

TEST(InputLinesTest, CutsAtLineFeedsAcrossBlocks) {
  const testing::TempStory scratch;
  // Lines that cross the reader's 64 KiB blocks, and a last line with no LF.
  const std::string long_line(100'000, 'a');
  // The first 64 KiB end 65,533 bytes into the long line, so it has to be joined from two blocks.
  scratch.WriteFile("input", "1\n\n" + long_line + "\r\nlast");
  const int fd = ::open((scratch.root() / "input").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  InputLines in(fd, "input");
  // Only the LF is cut off; the CR stays in the line and is left for ReadChoice to drop.
  EXPECT_EQ(AllLines(in), (std::vector<std::string>{"1", "", long_line + "\r", "last"}));
  EXPECT_EQ(in.line_number(), 4u);
  ::close(fd);
}

TEST(InputLinesTest, ALineWithNoEndFailsAtTheBound) {
  const testing::TempStory scratch;
  scratch.WriteFile("input", "1\n" + std::string(InputLines::kMaxLine + 1, '\0'));
  const int fd = ::open((scratch.root() / "input").c_str(), O_RDONLY);
  InputLines in(fd, "input");
  std::string line;
  ASSERT_TRUE(in.Next(line));
  // Caught by hand because the message is compared too, not just the exception's type.
  try {
    in.Next(line);
    ADD_FAILURE() << "a line over the bound was read";
  } catch (const InputError& e) {
    EXPECT_STREQ(e.what(), "input: line 2 is longer than 1048576 bytes: is it a file of choices?");
  }
  ::close(fd);
}

TEST(InputLinesTest, AReadErrorSaysWhy) {
  const testing::TempStory scratch;
  // A folder can be opened for reading, but read() on it fails, which gives a real read error.
  const int fd = ::open(scratch.root().c_str(), O_RDONLY | O_DIRECTORY);
  InputLines in(fd, "standard input");
  std::string line;
  EXPECT_THROW(in.Next(line), InputError);
  ::close(fd);
}

}  // namespace
}  // namespace velmora
