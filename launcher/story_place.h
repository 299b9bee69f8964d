#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace velmora {

// The place given holds no story the reader could open; what() says why.
class NoStory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The working folder from which the reader's "../text/move/mo_000.txt" is the
// table of the story at `place`: a story folder (the one holding text/), a
// folder beside its text/ folder such as its run/, or the table itself.
// A story folder starts the reader in its run/ folder when that has the
// story beside it, else in its text/ folder, which always has. Throws NoStory.
std::filesystem::path WorkingFolderFor(const std::filesystem::path& place);

}  // namespace velmora
