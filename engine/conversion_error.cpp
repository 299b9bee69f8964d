/*
 * Builds the message as the quoted key followed by the fixed CP932 text, and keeps the key apart
 * so that a handler can read it.
 */
#include "engine/conversion_error.h"

namespace velmora {
namespace {

// ' は整数ではありません, in CP932 bytes
constexpr const char kNotAnInteger[] =
    "' \x82\xCD\x90\xAE\x90\x94\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

std::string Compose(std::string_view key) {
  std::string message = "'";
  message.append(key);
  message.append(kNotAnInteger);
  return message;
}

}  // namespace

ConversionError::ConversionError(std::string_view key) : Error(Compose(key)), key_(key) {}

}  // namespace velmora
