#pragma once

#include <string>

namespace velmora {

// The few calls on files and signals in which the tools' platforms differ:
// one implementation for POSIX (tool_files_posix.cpp) and one for Windows
// (tool_files_win32.cpp). Errors are errno's.

// Opens a file a tool reads whole for reading, never waiting on it and never
// handed on to a child: the descriptor, or -1 with errno set.
int OpenToRead(const std::string& path);

// Creates `path`, which must not exist yet, for writing, as a file written
// in place would be made: the descriptor, or -1 with errno set.
int CreateNew(const std::string& path);

// Puts the file `from` in the place of `to`, which it replaces if it is
// there: 0, or errno.
int PutInPlace(const std::string& from, const std::string& to);

// How another of the tools, `name`, can be run from here, as a command line
// says it: by name when it is on PATH, else the one installed or built
// beside this program, else by name.
std::string ToolCommand(const std::string& name);

// From now on the signals that end a tool early (an interrupt, a request to
// end, a hang-up where there is one) call `handler`.
void OnEndingSignals(void (*handler)(int));

}  // namespace velmora
