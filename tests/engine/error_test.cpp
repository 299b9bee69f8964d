/*
 * Checks the path from a raised error to the text in the box: ErrorBoxText decides on the closing
 * full stop, and RunGuarded runs an action and turns whatever it throws into an ErrorBox. The box
 * also tells whether the error came from the story, which holds here for IoError and
 * ConversionError but not for library exceptions or a thrown int.
 */
#include "engine/error.h"

#include "engine/conversion_error.h"
#include "engine/io_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

// The last byte decides: a stop is added only when it is above '.' (2E). So ")" (29) in "(32)"
// gets none, "/" (2F) does, and B1 must be compared as an unsigned value to count as above. An
// empty message stays empty.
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

// Whatever escapes a handler becomes the box every front-end shows; running
// out of memory reads as the program's own words, never a library's.
TEST(RunGuarded, WhatEscapesBecomesTheErrorBox) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string text;
    bool from_story;
  };
  const std::string oom = std::string(kOutOfMemoryMessage) + ".";
  // bad_array_new_length derives from bad_alloc, so both give the same words. The thrown int has
  // no message, yet it must still produce a box, with empty text.
  const std::vector<Case> cases = {
      {"io", [] { throw IoError(IoCause::kFileNotFound, 2, "x"); }, IoErrorMessage(IoCause::kFileNotFound, 2) + ".",
       true},
      {"conversion", [] { throw ConversionError("abc"); }, ErrorBoxText(ConversionError("abc").message()), true},
      {"bad_alloc", [] { throw std::bad_alloc(); }, oom, false},
      {"bad_array_new_length", [] { throw std::bad_array_new_length(); }, oom, false},
      {"runtime_error", [] { throw std::runtime_error("broken"); }, "broken.", false},
      {"not_an_exception", [] { throw 7; }, "", false},
  };
  for (const Case& c : cases) {
    std::string done;
    const std::optional<ErrorBox> box = RunGuarded([&] {
      // Set on both sides of the throw: "begun" afterwards proves that the action started and did
      // not resume.
      done = "begun";
      c.raise();
      done = "ended";
    });
    ASSERT_TRUE(box.has_value()) << c.name;
    EXPECT_EQ(box->text, c.text) << c.name;
    EXPECT_EQ(box->from_story, c.from_story) << c.name;
    EXPECT_TRUE(box->raised) << c.name;
    EXPECT_EQ(done, "begun") << c.name;  // abandoned where it raised
  }
  // An action that returns normally gives no box at all, which is how callers tell success from an
  // error with empty text.
  EXPECT_FALSE(RunGuarded([] {}).has_value());
}

}  // namespace
}  // namespace velmora
