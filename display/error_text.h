#pragma once

#include "engine/error.h"

#include <string>

namespace velmora {

// The error box's text for `error`, as UTF-8 for people.
std::string ErrorText(const Error& error);

}  // namespace velmora
