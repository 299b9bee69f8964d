#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The error box's text for an error message: a full stop is added unless the
// message is empty or already ends in "." or a byte below it, such as ")".
std::string ErrorBoxText(std::string_view message);

}  // namespace velmora
