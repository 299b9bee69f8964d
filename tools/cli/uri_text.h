#pragma once

#include <string>
#include <string_view>

namespace velmora {

// A path's bytes as a URI's path: letters, digits and "/._-~" as they are,
// every other byte percent-encoded.
std::string PercentEncoded(std::string_view path);

}  // namespace velmora
