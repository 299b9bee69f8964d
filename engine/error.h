#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Base of every failure the engine raises. message() is the text the reader
// is shown, in CP932 bytes like every other text of a story; it may hold NUL
// bytes taken from a story file, so prefer it to what().
class Error : public std::exception {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The text every front-end's error box shows for an error's message, in
// CP932 bytes: a full stop is added unless the message is empty or already
// ends in "." or a byte below it, such as ")".
std::string ErrorBoxText(std::string_view message);

// A count as people read it, in the reader's messages and the tools': 20,000.
std::string Grouped(std::uint64_t n);

// The message the reader is shown when the machine runs out of memory during
// a handler, in CP932 bytes: ﾒﾓﾘが足りません.
inline constexpr std::string_view kOutOfMemoryMessage = "\xD2\xD3\xD8\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

// The error box for what escaped a handler.
struct ErrorBox {
  std::string text;           // as the box shows it, CP932 (ErrorBoxText of the message)
  std::exception_ptr raised;  // what escaped, for a tool that must not take it as the story's
  bool from_story = false;    // an Error of the engine (I/O, conversion), not the machine's
};

// The box for the exception being handled; called inside a catch block.
ErrorBox CurrentErrorBox();

// Runs one handler as every front-end runs one: an error that escapes it
// abandons the handler and becomes the error box, returned; nothing when it
// ran to its end. The window stays as the handler left it.
template <typename Handler>
std::optional<ErrorBox> RunGuarded(Handler&& handler) {
  try {
    handler();
  } catch (...) {
    return CurrentErrorBox();
  }
  return std::nullopt;
}

}  // namespace velmora
