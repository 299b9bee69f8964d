#include "display/editor_text.h"

#include "display/display_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(EncodeCp932, WritesWhatDisplayTextReads) {
  struct Case {
    std::string utf8;
    std::string cp932;
  };
  const std::vector<Case> cases = {
      {"plain, ascii\r\n", "plain, ascii\r\n"},
      {"北へ進む", "\x96\x6B\x82\xD6\x90\x69\x82\xDE"},
      {"ﾌｧｲﾙ", "\xCC\xA7\xB2\xD9"},            // half-width kana: one byte each
      {"～", "\x81\x60"},                      // the fullwidth tilde has the code page's wave
      {"\x1A\x1C\x7F", "\x1A\x1C\x7F"},        // control bytes stay themselves, unlike ICU's table
      {"a\xE3\x81\x82\x1A", "a\x82\xA0\x1A"},  // and beside Japanese text
  };
  for (const Case& c : cases) {
    const Cp932Bytes encoded = EncodeCp932(c.utf8);
    EXPECT_EQ(encoded.bytes, c.cp932) << c.utf8;
    EXPECT_TRUE(encoded.unencodable.empty()) << c.utf8;
    EXPECT_EQ(DisplayText(encoded.bytes), c.utf8);
  }
}

TEST(EncodeCp932, MarksEachCharacterWithNoCp932Form) {
  // U+301C WAVE DASH has only a best-fit form; U+1F600 and U+FFFD none at all.
  const Cp932Bytes encoded = EncodeCp932(
      "a\xE3\x80\x9C"
      "あ\xF0\x9F\x98\x80\xEF\xBF\xBD"
      "b");
  EXPECT_EQ(encoded.bytes, "a?\x82\xA0??b");
  ASSERT_EQ(encoded.unencodable.size(), 3u);
  EXPECT_EQ(encoded.unencodable[0].offset, 1u);
  EXPECT_EQ(encoded.unencodable[0].code_point, U'\u301C');
  EXPECT_EQ(encoded.unencodable[1].offset, 4u);
  EXPECT_EQ(encoded.unencodable[1].code_point, U'\U0001F600');
  EXPECT_EQ(encoded.unencodable[2].offset, 5u);
  EXPECT_EQ(encoded.unencodable[2].code_point, U'\uFFFD');
}

TEST(EncodeCp932, EveryDecodedCharacterEncodesToTheSameText) {
  // Some characters have two CP932 forms, so the bytes may differ, never the text.
  std::string all;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
      if (!HasInvalidCp932(pair)) all += pair;
    }
  }
  const std::string text = DisplayText(all);
  const Cp932Bytes encoded = EncodeCp932(text);
  EXPECT_TRUE(encoded.unencodable.empty());
  EXPECT_EQ(DisplayText(encoded.bytes), text);
}

TEST(Cp932Characters, GivesEachCharactersFirstByte) {
  struct Case {
    std::string cp932;
    std::vector<std::uint32_t> offsets;
    std::vector<char32_t> code_points;
  };
  const std::vector<Case> cases = {
      {"ab", {0, 1}, {U'a', U'b'}},
      {"a\x82\xA0z", {0, 1, 3}, {U'a', U'あ', U'z'}},
      {"\xB1\x1A", {0, 1}, {U'ｱ', U'\x1A'}},
      // A lead byte before a line end is a damaged character of its own: the CR is kept.
      {"\x81\r\n", {0, 1, 2}, {U'\uFFFD', U'\r', U'\n'}},
      // A pair the code page leaves empty is a damaged lead byte, then "@".
      {"\x85\x40x", {0, 1, 2}, {U'\uFFFD', U'@', U'x'}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> offsets;
    std::vector<char32_t> code_points;
    for (const Cp932Character& ch : Cp932Characters(c.cp932)) {
      offsets.push_back(ch.offset);
      code_points.push_back(ch.code_point);
    }
    EXPECT_EQ(offsets, c.offsets) << c.cp932;
    EXPECT_EQ(code_points, c.code_points) << c.cp932;
  }
}

// Counted without listing them, the count is the characters', in long lines
// with a double-byte character or damage anywhere.
TEST(Cp932Characters, CountedAsListed) {
  std::vector<std::string> texts = {"", "ab", "a\x82\xA0z", "\x81\r\n", "\x85\x40x", "\x81"};
  for (const std::size_t cut : {(std::size_t{1} << 16) - 1, std::size_t{1} << 16}) {
    std::string long_text(cut, 'a');
    long_text += "\x82\xA0\x81\x82\xA0";  // a character across the first piece's end, then damage
    texts.push_back(long_text);
    texts.push_back("\x82\xA0" + long_text + std::string(70'000, '\x82'));
  }
  for (const std::string& text : texts) {
    EXPECT_EQ(Cp932CharacterCount(text), Cp932Characters(text).size()) << text.size();
  }
}

// Text with bytes that are not UTF-8 (an editor holding a file's bytes as
// they are) becomes UTF-8 that parses, and encoding it at its base gives
// those very bytes back, beside the characters it had.
TEST(RawBytesAsText, EachByteThatIsNotUtf8ComesBackAsItself) {
  struct Case {
    const char* name;
    std::string text;
    std::string cp932;        // what EncodeCp932 then gives
    std::vector<std::size_t> raw;
  };
  const std::vector<Case> cases = {
      // A UTF-8 byte-order mark read as CP932 with its bytes kept: EF stays,
      // BB and BF are the half-width ｻ and ｿ; then 北 as CP932.
      {"mark", "\xEF\xEF\xBD\xBB\xEF\xBD\xBF" "000,\xE5\x8C\x97", "\xEF\xBB\xBF" "000,\x96\x6B", {0}},
      // Bytes of CP932 held as they are: each not UTF-8 on its own.
      {"cp932", "\x96\x6B\x82\xD6", "\x96\x6B\x82\xD6", {0, 2, 3}},
      {"lone lead at the end", "a\xE3", "a\xE3", {1}},
      {"overlong", "\xC0\x80", "\xC0\x80", {0, 1}},
  };
  for (const Case& c : cases) {
    const std::optional<RawBytesText> text = RawBytesAsText(c.text);
    ASSERT_TRUE(text) << c.name;
    EXPECT_EQ(text->raw_base, 0xF0000u) << c.name;
    for (std::size_t i = 0; i < text->utf8.size(); i += Utf8Length(std::string_view(text->utf8).substr(i))) {
      ASSERT_NE(Utf8Length(std::string_view(text->utf8).substr(i)), 0u) << c.name << " at " << i;
    }
    const Cp932Bytes bytes = EncodeCp932(text->utf8, text->raw_base);
    EXPECT_EQ(bytes.bytes, c.cp932) << c.name;
    EXPECT_EQ(bytes.raw, c.raw) << c.name;
    EXPECT_TRUE(bytes.unencodable.empty()) << c.name;
  }
  // UTF-8 needs nothing; a text that uses the first block itself gets the next.
  EXPECT_EQ(RawBytesAsText("北へ")->raw_base, 0u);
  const std::optional<RawBytesText> next = RawBytesAsText("\xF3\xB0\x80\x81\x80");  // U+F0001, then 80
  ASSERT_TRUE(next);
  EXPECT_EQ(next->raw_base, 0xF0100u);
  const Cp932Bytes both = EncodeCp932(next->utf8, next->raw_base);
  EXPECT_EQ(both.bytes, "?\x80");
  EXPECT_EQ(both.unencodable.size(), 1u);
  EXPECT_EQ(both.raw, (std::vector<std::size_t>{1}));
}

}  // namespace
}  // namespace velmora
