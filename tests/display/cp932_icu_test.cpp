// The decoder and encoder against ICU's windows-31j converter, the library
// their table was generated from: every byte, every pair, every code point
// and runs of damaged bytes.
#include "display/cp932.h"
#include "display/display_text.h"
#include "display/editor_text.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <memory>
#include <random>
#include <string>

namespace velmora {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

class Icu {
 public:
  Icu() {
    UErrorCode err = U_ZERO_ERROR;
    c_.reset(ucnv_open("windows-31j", &err));
    ucnv_setToUCallBack(c_.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(c_.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    EXPECT_TRUE(U_SUCCESS(err)) << u_errorName(err);
  }

  // The one character ICU decodes `bytes` to, or U+FFFD when they are not
  // exactly one. ICU trades three control codes around that code page 932
  // keeps as they are (0x1A, 0x1C, 0x7F), so those are put back.
  char32_t Character(const std::string& bytes) {
    ucnv_resetToUnicode(c_.get());
    std::array<UChar, 4> units{};
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n =
        ucnv_toUChars(c_.get(), units.data(), units.size(), bytes.data(), static_cast<int32_t>(bytes.size()), &err);
    if (U_FAILURE(err) || n != 1) return kReplacementCharacter;
    if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) < 0x80) return static_cast<unsigned char>(bytes[0]);
    return units[0];
  }

  // The bytes ICU encodes `u` to; empty when it has no form or ICU drops it.
  std::string Form(char16_t u) {
    ucnv_resetFromUnicode(c_.get());
    std::array<char, 8> bytes{};
    UErrorCode err = U_ZERO_ERROR;
    const UChar unit = u;
    const int32_t n = ucnv_fromUChars(c_.get(), bytes.data(), bytes.size(), &unit, 1, &err);
    return U_FAILURE(err) ? std::string() : std::string(bytes.data(), static_cast<std::size_t>(n));
  }

 private:
  std::unique_ptr<UConverter, ConverterCloser> c_;
};

std::string Utf8(char32_t c) {
  std::string s;
  AppendUtf8(s, c);
  return s;
}

// The one rule for damaged bytes, with ICU saying what is a character: a
// byte that is one alone, else a pair that is one, else U+FFFD for the byte
// and on to the next.
std::string Model(Icu& icu, const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const char32_t alone = icu.Character(bytes.substr(i, 1));
    if (alone != kReplacementCharacter) {
      out += Utf8(alone);
      ++i;
      continue;
    }
    const char32_t pair = i + 1 < bytes.size() ? icu.Character(bytes.substr(i, 2)) : kReplacementCharacter;
    out += Utf8(pair);
    i += pair != kReplacementCharacter ? 2 : 1;
  }
  return out;
}

TEST(Cp932AgainstIcu, EverySingleByte) {
  Icu icu;
  for (unsigned b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(DisplayText(byte), Utf8(icu.Character(byte))) << "byte " << b;
  }
}

TEST(Cp932AgainstIcu, EveryPair) {
  Icu icu;
  int characters = 0;
  for (unsigned first = 0; first < 256; ++first) {
    for (unsigned second = 0; second < 256; ++second) {
      const std::string pair = {static_cast<char>(first), static_cast<char>(second)};
      const std::string expected = Model(icu, pair);
      ASSERT_EQ(DisplayText(pair), expected) << "bytes " << std::hex << first << " " << second;
      if (icu.Character(pair) != kReplacementCharacter) ++characters;
    }
  }
  // The code page's 7,724 double-byte characters and its 1,880 user-defined ones.
  EXPECT_EQ(characters, 9604);
}

// Where ICU decodes a pair to one character, so does the decoder, with ICU's
// own damage handling set aside: every such pair is one of the table's.
TEST(Cp932AgainstIcu, EveryCharacterIcuDecodes) {
  Icu icu;
  for (unsigned first = 0x80; first < 256; ++first) {
    if (icu.Character(std::string(1, static_cast<char>(first))) != kReplacementCharacter) continue;
    for (unsigned second = 0; second < 256; ++second) {
      const std::string pair = {static_cast<char>(first), static_cast<char>(second)};
      const char32_t c = icu.Character(pair);
      if (c == kReplacementCharacter) continue;
      const Cp932Char ours = DecodeCp932Char(pair, 0);
      EXPECT_EQ(ours.code_point, c) << std::hex << first << " " << second;
      EXPECT_EQ(ours.size, 2u) << std::hex << first << " " << second;
    }
  }
}

// Every code point encodes as ICU encodes it, where ICU's form decodes back
// to it; what ICU maps one way only (U+F86F to the bytes of U+2116) or drops
// (U+FEFF, U+200B and the other characters it ignores) has no form here, so
// an editor's text is never changed without saying so.
TEST(Cp932AgainstIcu, EveryCodePointEncodes) {
  Icu icu;
  int one_way = 0;
  for (char32_t u = 0x80; u < 0x10000; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const std::string icu_form = icu.Form(static_cast<char16_t>(u));
    const bool round_trip = !icu_form.empty() && icu.Character(icu_form) == u;
    if (!icu_form.empty() && !round_trip) ++one_way;
    char form[2];
    const std::uint32_t size = EncodeCp932Char(u, form);
    EXPECT_EQ(std::string(form, size), round_trip ? icu_form : std::string()) << std::hex << "U+" << unsigned(u);
  }
  EXPECT_EQ(one_way, 1);
  for (char32_t u = 0; u < 0x80; ++u) {
    char form[2];
    ASSERT_EQ(EncodeCp932Char(u, form), 1u);
    EXPECT_EQ(static_cast<unsigned char>(form[0]), u);
  }
  const Cp932Bytes bom = EncodeCp932(
      "\xEF\xBB\xBF"
      "a");
  EXPECT_EQ(bom.bytes, "?a");
  ASSERT_EQ(bom.unencodable.size(), 1u);
  EXPECT_EQ(bom.unencodable[0].code_point, U'\uFEFF');
}

// Runs of lead bytes, bytes that can only trail, bytes that are nothing and
// the ASCII a lead byte could swallow, in every order: the decoder follows
// the rule wherever the damage falls, and counts and places its characters
// as it shows them.
TEST(Cp932AgainstIcu, DamagedRuns) {
  Icu icu;
  const std::string alphabet =
      "\x81\x82\x85\x87\x9F\xE0\xEB\xEF\xF0\xFA\xFC\xFD\xFE\xFF\x80\xA0\xA1\xDF\x40\x7E\x7F"
      "\xA2\xE4]@,\r\n\x1A";
  std::mt19937 random(19);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(1, 24);
  for (int run = 0; run < 20000; ++run) {
    std::string bytes;
    for (int n = length(random); n > 0; --n) bytes += alphabet[pick(random)];
    const std::string shown = DisplayText(bytes);
    ASSERT_EQ(shown, Model(icu, bytes)) << testing::PrintToString(bytes);
    std::size_t code_points = 0;
    for (const char c : shown) code_points += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    ASSERT_EQ(Cp932CharacterCount(bytes), code_points);
    ASSERT_EQ(Cp932Characters(bytes).size(), code_points);
  }
}

}  // namespace
}  // namespace velmora
