#pragma once

#include <string>
#include <string_view>

namespace velmora {

// A story's CP932 bytes as the Win32 controls and boxes show them: decoded
// by the readers' one decoder as a control shows text (ControlText), in
// UTF-16, every line end CR LF as a multi-line edit control needs it.
std::wstring ControlWide(std::string_view cp932);

// UTF-8 of our own (captions, the decoder's output) in UTF-16.
std::wstring Wide(std::string_view utf8);

}  // namespace velmora
