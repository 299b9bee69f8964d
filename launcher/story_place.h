#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace velmora {

// The place given holds no story the reader could open; what() says why, with
// the paths in UTF-8 on Windows and as the file system's bytes elsewhere.
class NoStory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The working folder from which the reader's "../text/move/mo_000.txt" is the
// table of the story at `place`: a story folder (the one holding text/), a
// folder beside its text/ folder such as its run/, or the table itself.
// A story folder starts the reader in its run/ folder when that has the
// story beside it, else in its text/ folder, which always has. Throws NoStory,
// saying what stands in the way: a folder that may not be looked into, a link
// to nothing, a table that is a folder, or no table at all.
// The one rule of every launcher, on every platform.
std::filesystem::path WorkingFolderFor(const std::filesystem::path& place);

// A path as a launcher's messages show it: UTF-8 on Windows, the file
// system's own bytes elsewhere.
std::string ShownPath(const std::filesystem::path& path);

}  // namespace velmora
