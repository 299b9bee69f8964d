#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// Converts an event key to a signed 32-bit integer: blanks (byte 32) may lead,
// then an optional sign and decimal digits, or "$" and hexadecimal digits, and
// nothing after. Throws ConversionError naming the key otherwise.
std::int32_t ToInteger(std::string_view key);
// The same, with nothing for a key that is not an integer.
std::optional<std::int32_t> ParseInteger(std::string_view key);

}  // namespace velmora
