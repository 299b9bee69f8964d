#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The mark GetField gives for a field that a non-empty line does not have.
inline constexpr std::string_view kMissingField = "last";

// Field n (from 1) of a comma-separated line: the field's bytes, "last" when a
// non-empty line has fewer than n fields, and empty for every n of an empty line.
std::string GetField(std::string_view line, int n);

}  // namespace velmora
