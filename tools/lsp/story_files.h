#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::lsp {

// A file of a story, found from its path as the reader finds it in reverse:
// ROOT/text/move/mo_000.txt and ROOT/text/detail_m/dm_ID.txt belong to the
// story whose working folders are the folders beside ROOT/text.
struct StoryFile {
  enum class Kind { kMoveTable, kDetail };
  Kind kind = Kind::kMoveTable;
  std::string root;
  std::string detail_id;  // for a detail text: the id as the file name holds it
};

// The path of a "file:" URI, or nothing for any other, for one with a query
// or fragment, and for one whose path is not plain: relative, with "." or
// ".." or empty segments, or a NUL byte. No path is looked up on the disk.
std::optional<std::string> PathOfUri(std::string_view uri);
// The "file:" URI of an absolute path.
std::string UriOfPath(std::string_view path);

// The story a plain path belongs to, or nothing when it is no story file.
std::optional<StoryFile> StoryFileOf(std::string_view path);

std::string MoveTableFile(std::string_view root);
// The detail file of an id that stays inside the detail folder.
std::string DetailFile(std::string_view root, std::string_view detail_id);

// A working folder of the story, for the reproduction lines: ROOT/run when it
// is a folder, else the first folder beside text/, else ROOT/text itself.
std::string WorkingFolder(const std::string& root);

// The bytes of a story file, read as the reader reads it: never waiting on a
// pipe or a device, and no more than the engine's bound. Throws IoError as
// the reader's opening of it would.
std::string ReadStoryFile(const std::string& path);

}  // namespace velmora::lsp
