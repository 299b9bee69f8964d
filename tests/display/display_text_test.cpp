#include "display/display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(DisplayText, DecodesCp932) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"abc,001\r\n", "abc,001\r\n"},
      {"\x82\xA0\x82\xA2", "あい"},
      {"\xCC\xA7\xB2\xD9", "ﾌｧｲﾙ"},
      {"\x95\\", "表"},    // a trail byte equal to the backslash
      {"\x5C", "\\"},      // code page 932 keeps the backslash
      {"\x87\x40", "①"},   // an NEC special character
      {"\xED\x40", "纊"},  // an NEC-selected IBM extension
      {"\xFA\x40", "ⅰ"},   // an IBM extension
      {"\x81\x60", "～"},  // the wave dash as code page 932 maps it
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      // Control bytes are themselves, alone and beside Japanese text.
      {"\x1A\x1C\x7F", "\x1A\x1C\x7F"},
      {"\x82\xA0\x1A\x1C\x7F\t", "あ\x1A\x1C\x7F\t"},
  };
  for (const auto& [bytes, utf8] : cases) EXPECT_EQ(DisplayText(bytes), utf8) << "bytes '" << bytes << "'";
}

// Each byte that belongs to no character is one U+FFFD, and the byte after
// it is read afresh: damage never takes the character after it along.
TEST(DisplayText, EachDamagedByteIsOneReplacementCharacterAndNothingIsLost) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x82", "\xEF\xBF\xBD"},          // a lead byte at the end
      {"a\x82\nb", "a\xEF\xBF\xBD\nb"},  // a lead byte before a byte that cannot trail
      {"\x82\x20x", "\xEF\xBF\xBD x"},   // the blank after a bad lead byte stays
      {"\x82]", "\xEF\xBF\xBD]"},         // as does any ASCII a pair could hold
      {"\xFF"
       "a",
       "\xEF\xBF\xBD"
       "a"},
      {"\x80", "\xEF\xBF\xBD"},  // bytes that are nothing alone: 0x80, 0xA0, 0xFD to 0xFF
      {"\xA0\xFD\xFE\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // A pair the code page leaves empty is a damaged lead byte and what follows.
      {"\x85\x40", "\xEF\xBF\xBD@"},
      {"\xEB\x40", "\xEF\xBF\xBD@"},
      {"\x82\xFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x85\x82\xA0", "\xEF\xBF\xBD\xE3\x81\x82"},  // the byte after the damage begins "あ"
      {"\x81\x7F", "\xEF\xBF\xBD\x7F"},
  };
  for (const auto& [bytes, utf8] : cases) {
    EXPECT_EQ(DisplayText(bytes), utf8) << "bytes '" << bytes << "'";
    EXPECT_TRUE(HasInvalidCp932(bytes)) << "bytes '" << bytes << "'";
  }
  EXPECT_FALSE(HasInvalidCp932("\x82\xA0\x1A plain"));
}

// Texts that are pure ASCII skip the decoder, so a high byte anywhere, inside
// or after the eight-byte steps, must be seen.
TEST(DisplayText, IsAsciiSeesAHighByteAnywhere) {
  EXPECT_TRUE(IsAscii(""));
  EXPECT_TRUE(IsAscii(std::string("\x7F\0 mend,", 8)));
  const std::string plain(19, 'a');
  EXPECT_TRUE(IsAscii(plain));
  for (std::size_t at = 0; at < plain.size(); ++at) {
    std::string bytes = plain;
    bytes[at] = '\x80';
    EXPECT_FALSE(IsAscii(bytes)) << "high byte at " << at;
    EXPECT_EQ(DisplayText(bytes).size(), plain.size() + 2) << "high byte at " << at;
  }
}

// Plain text skips the decoder, which is only right where it decodes to itself.
TEST(DisplayText, AsciiBytesShowAsThemselvesOnBothPaths) {
  std::string all;
  for (int c = 1; c < 0x80; ++c) all += static_cast<char>(c);
  for (const char c : all) {
    EXPECT_EQ(DisplayText(std::string(1, c)), std::string(1, c)) << int(c);
    EXPECT_EQ(DisplayText("\x82\xA0" + std::string(1, c)), "\xE3\x81\x82" + std::string(1, c)) << int(c);
  }
  EXPECT_FALSE(HasInvalidCp932(all));
  EXPECT_TRUE(HasInvalidCp932("\x81"));
  EXPECT_FALSE(HasInvalidCp932("\x96\x6B"));
}

// The two places a text is shown end its lines differently: a control breaks
// at every CR and LF, a terminal only turns the detail texts' CR LF into LF
// and shows every other control as its picture.
TEST(DisplayText, LineEndsForControlsAndTerminals) {
  struct Case {
    std::string cp932, control, terminal;
  };
  const std::vector<Case> cases = {
      {"a\r\nb\r\n", "a\nb\n", "a\nb\n"},
      {"a\nb", "a\nb", "a\nb"},
      {"a\rb", "a\nb", "a␍b"},
      {"a\n\rb", "a\n\nb", "a\n␍b"},
      {"a\r\r\n", "a\n\n", "a␍\n"},
      {std::string("a\0b\0", 4),
       "a\xE3\x80\x93"
       "b\xE3\x80\x93",
       "a␀b␀"},
      {"\x93\x94\x91\xE4\r\n\xB1", "灯台\nｱ", "灯台\nｱ"},
      {"x\xFFy\r", "x\xEF\xBF\xBDy\n", "x\xEF\xBF\xBDy␍"},
      // A clipboard write and a clear screen, as a story may hold them.
      {"\x1B]52;c;eA==\x07\x1B[2J\tend\x7F", "\x1B]52;c;eA==\x07\x1B[2J\tend\x7F", "␛]52;c;eA==␇␛[2J\tend␡"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ControlText(c.cp932), c.control) << "bytes '" << c.cp932 << "'";
    EXPECT_EQ(TerminalText(c.cp932), c.terminal) << "bytes '" << c.cp932 << "'";
  }
}

// Kanji, kana of both widths, damage, control bytes and line ends in one text.
TEST(DisplayText, MixedTextDecodesWhole) {
  const std::string text =
      "\x93\x94\x91\xE4\x82\xF0\x8C\xA9\x82\xE9 ok \xB1\xB2\xFF\x82\x1A\x1C\x7F\x87\x40\r\n\x95\\\x82";
  EXPECT_EQ(DisplayText(text), "灯台を見る ok ｱｲ\xEF\xBF\xBD\xEF\xBF\xBD\x1A\x1C\x7F①\r\n表\xEF\xBF\xBD");
}

// Named inside a message, long story bytes are cut between characters and
// say how long they are; short ones are shown whole.
TEST(DisplayText, ExcerptsCutBetweenCharacters) {
  struct Case {
    std::string cp932;
    std::size_t bytes;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc\u2026 (4 bytes)"},
      // The second character would be cut in half, so it is left out.
      {"a\x82\xA0\x82\xA2", 4, "a\u3042\u2026 (5 bytes)"},
      {"\xB1\xB2\xB3", 2, "\uFF71\uFF72\u2026 (3 bytes)"},  // half-width kana are one byte each
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayExcerpt(c.cp932, c.bytes), c.shown) << c.cp932;
}

}  // namespace
}  // namespace velmora
