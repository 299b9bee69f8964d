/*
 * Tables of keys that ToInteger takes and refuses, with the ConversionError that a refused key
 * must raise.
 */
#include "engine/conversion_error.h"
#include "engine/integer_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(ToInteger, AcceptedForms) {
  // Leading blanks, one sign, or "$" for hexadecimal in either case are allowed. "$FFFFFFFF" fills
  // all 32 bits and so reads as -1.
  const std::vector<std::pair<std::string, std::int32_t>> cases = {
      {"005", 5},   {"010", 10},  {"011", 11},     {" 01", 1},         {"  1", 1},          {"+01", 1},
      {"-01", -1},  {"$01", 1},   {"$0a", 10},     {"$FF", 255},       {"$ff", 255},        {"000", 0},
      {"-0", 0},    {"2147483647", 2147483647},    {"-2147483648", INT32_MIN}, {"$FFFFFFFF", -1},
  };
  for (const auto& [key, value] : cases) EXPECT_EQ(ToInteger(key), value) << "key '" << key << "'";
}

TEST(ToInteger, RejectedFormsNameTheKey) {
  // Blanks may lead but not trail, a tab is no blank, and a sign cannot go with "$". Values beyond
  // 32 bits are refused, not wrapped.
  const std::vector<std::string> cases = {
      "",     "   ",  "abc", "01 ", "1e",  "+",    "-",   "$",  "+$1", "$-1", "- 1", "1 1",
      "0x1",  "1.0",  "\t1", "las", "non", "2147483648",   "-2147483649", "$100000000", std::string("1\0", 2),
  };
  for (const auto& key : cases) {
    try {
      ToInteger(key);
      // Without this, a key that raised nothing would pass unnoticed.
      ADD_FAILURE() << "key '" << key << "' was accepted";
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.key(), key);
      // '%s' は整数ではありません in CP932, with the key in place of %s.
      EXPECT_EQ(e.message(), "'" + key + "' \x82\xCD\x90\xAE\x90\x94\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1");
    }
  }
}

}  // namespace
}  // namespace velmora
