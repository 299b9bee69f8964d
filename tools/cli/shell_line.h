#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct StartState;

// The command lines the tools give people to paste, in the form the shell of
// the platform they run on reads: a POSIX shell's, or on Windows cmd.exe's,
// which the Windows package tells its users to use. One implementation per
// platform (shell_line_posix.cpp, shell_line_win32.cpp).

// `s` as one word of such a line, given back to the program as its very
// bytes.
std::string ShellWord(std::string_view s);

// The path `path` (the bytes the tools name files by) as one word of such a
// line: on Windows its CP932 decoded, the characters cmd.exe hands back.
std::string ShellPath(std::string_view path);

// The options that start velmora-play in `state`, each a word after a blank:
// " --from 264 --events 001,007" (no --events for none).
std::string PlayStartOptions(const StartState& state);

// `command` with the choices `positions` (of the list, from 1) on its
// standard input, a line each, or with an empty input for none.
std::string WithChoices(std::string_view command, const std::vector<int>& positions);

// `text` as a comment that ends such a line, after two blanks; `text` holds
// no line end.
std::string ShellComment(std::string_view text);

}  // namespace velmora
