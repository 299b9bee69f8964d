#pragma once

#include <QString>
#include <string_view>

namespace velmora {

// A story's CP932 bytes as the controls and boxes show them: decoded by the
// engine, every line end (CR LF, lone CR, lone LF) a plain line break, and a
// NUL byte kept as a visible mark instead of ending the text.
QString ShownText(std::string_view cp932);

// What a NUL byte shows as: the Japanese typesetter's mark for a character
// that cannot be printed, which the reader's Japanese fonts all have.
inline constexpr char16_t kNulMark = u'\u3013';

}  // namespace velmora
