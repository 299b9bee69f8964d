#pragma once

#include <exception>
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

}  // namespace velmora
