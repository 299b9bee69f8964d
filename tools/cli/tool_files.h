#pragma once

#include <string>

namespace velmora {

// The few calls on files and signals in which the tools' platforms differ,
// with ReplacingFile's checks and making, InsideStoryText and the standard
// streams of tool_output.h: one implementation for POSIX
// (tool_files_posix.cpp) and one for Windows (tool_files_win32.cpp). Errors
// are errno's.

// Opens a file a tool reads whole for reading, never waiting on it and never
// handed on to a child: the descriptor, or -1 with errno set.
int OpenToRead(const std::string& path);

// How another of the tools, `name`, can be run from here, as a command line
// says it: by name when it is on PATH, else the one installed or built
// beside this program, else by name.
std::string ToolCommand(const std::string& name);

// The temporary files an interrupt removes before it ends the process, kept
// as names a signal handler may read: ClaimTemporary notes one (its slot, or
// -1 when none is free), ReleaseTemporary forgets it, and
// RemoveTemporariesAndEnd is the handler.
int ClaimTemporary(const std::string& path);
void ReleaseTemporary(int slot);
void RemoveTemporariesAndEnd(int signal);

}  // namespace velmora
