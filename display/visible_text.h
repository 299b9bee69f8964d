#pragma once

#include <string>
#include <string_view>

namespace velmora {

// A move id or an event key for people, where every byte counts: as
// DisplayText, but a blank shows as "␣", an ideographic blank as "␢", a
// control byte as its control picture ("␀", "␊") and a byte that is not
// CP932 as "⟨FD⟩", so that ids which differ never look alike.
std::string VisibleText(std::string_view cp932);

// Text for people in a line of its own: control bytes as their pictures, so
// that an LF inside a line or a NUL shows where it is. Blanks stay blanks.
std::string PictureControls(std::string_view utf8);

// Text for a terminal: every control character but LF and TAB (C0, DEL and
// the C1 range) as a picture, and each byte that is not UTF-8 as U+FFFD, so
// that nothing a story or an input line holds can command the terminal.
std::string TerminalSafe(std::string_view utf8);

}  // namespace velmora
