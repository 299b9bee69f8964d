#pragma once

#include <string>
#include <string_view>

namespace velmora {

class Error;

// The error box's text for an error message, in CP932 bytes: a full stop is
// added unless the message is empty or already ends in "." or a byte below
// it, such as ")".
std::string ErrorBoxText(std::string_view message);

// The error box's text for `error`, as UTF-8 for people.
std::string ErrorText(const Error& error);

}  // namespace velmora
