#pragma once

#include "engine/error.h"

#include <string>
#include <string_view>

namespace velmora {

// An event key that is not an integer.
class ConversionError : public Error {
 public:
  explicit ConversionError(std::string_view key);

  const std::string& key() const noexcept { return key_; }

 private:
  std::string key_;
};

}  // namespace velmora
