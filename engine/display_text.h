#pragma once

#include <string>
#include <string_view>

namespace velmora {

// A story's CP932 bytes as UTF-8 for showing: Windows code page 932 as the
// stories' authors wrote it, with every invalid byte shown as U+FFFD and
// nothing dropped (NUL bytes stay U+0000).
std::string DisplayText(std::string_view cp932);

// Whether every byte is below 0x80: such text shows as it is.
bool IsAscii(std::string_view bytes);

// Whether some of these bytes are not CP932 and so show as U+FFFD.
bool HasInvalidCp932(std::string_view cp932);

}  // namespace velmora
