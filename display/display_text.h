#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// A story's CP932 bytes as UTF-8 for people: Windows code page 932 as the
// stories' authors wrote it, with each damaged byte shown as U+FFFD by the
// one rule of display/cp932.h and nothing dropped (NUL bytes stay U+0000,
// line ends stay as they are).
std::string DisplayText(std::string_view cp932);

// Story bytes named inside a message, such as a move id or an entry's name:
// DisplayText's, or for more than `bytes` bytes their first characters, "…"
// and how many bytes there are, so that a message stays a line to read.
std::string DisplayExcerpt(std::string_view cp932, std::size_t bytes = 64);

// UTF-8 text cut to `max` characters, with "…" when cut.
std::string Shorten(std::string_view utf8, std::size_t max);

// As a text control shows it: every line end (CR LF, lone CR, lone LF) one
// LF, and a NUL byte as kNulMark, since a control would end the text there.
std::string ControlText(std::string_view cp932);

// As a terminal shows it: each CR LF one LF, the rest as TerminalSafe shows
// DisplayText's, so that a story's control bytes never reach the terminal.
std::string TerminalText(std::string_view cp932);

// What a NUL byte shows as in a control: the Japanese typesetter's mark for
// a character that cannot be printed, which the reader's fonts all have.
inline constexpr std::string_view kNulMark = "\xE3\x80\x93";  // U+3013

// Whether every byte is below 0x80: such text shows as it is.
bool IsAscii(std::string_view bytes);

// Whether some of these bytes are not CP932 and so show as U+FFFD.
bool HasInvalidCp932(std::string_view cp932);

}  // namespace velmora
