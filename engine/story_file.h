#pragma once

#include <cstddef>
#include <string>

namespace velmora {

// A story file that is not a regular file (a pipe, a device) is read as one
// would be, up to its first Ctrl-Z or its end; one that never ends is cut
// off at this many bytes with the system's "file too large" error.
inline constexpr std::size_t kStreamLimit = std::size_t{64} << 20;

// Opens a story file for reading, without ever waiting: a pipe with no writer
// opens at once, and a read that would wait fails with the system's error
// instead. Returns the descriptor; throws IoError as the reader's opening
// would. `regular` tells whether it is a regular file.
int OpenStoryFile(const std::string& path, bool& regular);

}  // namespace velmora
