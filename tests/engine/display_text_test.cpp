#include "engine/display_text.h"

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

TEST(DisplayText, InvalidBytesBecomeReplacementCharactersAndNothingIsLost) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x82", "\xEF\xBF\xBD"},          // a lead byte at the end
      {"a\x82\nb", "a\xEF\xBF\xBD\nb"},  // a lead byte before a byte that cannot trail
      {"\x82\x20x", "\xEF\xBF\xBD x"},   // the blank after a bad lead byte stays
      {"\xFF"
       "a",
       "\xEF\xBF\xBD"
       "a"},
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

}  // namespace
}  // namespace velmora
