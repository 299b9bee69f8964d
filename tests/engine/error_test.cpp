#include "engine/error.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

TEST(ErrorBoxText, FullStopRule) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xCC\xA7\xB2\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1",
       "\xCC\xA7\xB2\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1."},
      {"I/O \xB4\xD7\xB0 (32)", "I/O \xB4\xD7\xB0 (32)"},
      {"", ""},
      {"done.", "done."},
      {"a-", "a-"},  // '-' is below '.'
      {"a ", "a "},
      {"a/", "a/."},  // '/' is above '.'
      {"abc", "abc."},
      {"\xB1", "\xB1."},  // a half-width kana byte is above '.'
  };
  for (const auto& [message, text] : cases) EXPECT_EQ(ErrorBoxText(message), text) << "message '" << message << "'";
}

}  // namespace
}  // namespace velmora
