#pragma once

#include <string>
#include <string_view>

namespace velmora {

// A story's bytes as the tools print them: decoded by the reader's display
// module, with plain ASCII passed through as it decodes to itself.
std::string Shown(std::string_view cp932);

// Whether the display module shows some of these bytes as U+FFFD.
bool HasInvalidCp932(std::string_view cp932);

// Whether every byte is below 0x80.
bool IsAscii(std::string_view bytes);

}  // namespace velmora
