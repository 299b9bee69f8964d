#pragma once

#include <string>
#include <string_view>

namespace velmora {

struct StartState;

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

// `s` as one word of a POSIX shell line: as it is when it is plain (letters,
// digits and "/._-+"), else in single quotes, or where it holds a control
// character or a byte that is not UTF-8, in the $'...' form with those bytes
// as \xHH, so that the line stays one line that no terminal takes a command
// from.
std::string ShellQuoted(std::string_view s);

// The options that start velmora-play in `state`, each word shell-quoted
// and after a blank: " --from 264 --events 001,007" (no --events for none).
std::string PlayStartOptions(const StartState& state);

}  // namespace velmora
