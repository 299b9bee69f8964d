#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velmora {

// Where the reader finds a story, relative to its working folder.
inline constexpr std::string_view kMoveTablePath = "../text/move/mo_000.txt";
inline constexpr std::string_view kDetailPathPrefix = "../text/detail_m/dm_";
inline constexpr std::string_view kDetailPathSuffix = ".txt";

// The detail id is put in byte for byte, with nothing added or checked.
std::string DetailPath(std::string_view detail_id);

// The story's files as the engine reads them: from disk for the reader, or
// from a copy in memory for tools that take many moves.
class StoryFiles {
 public:
  using RecordVisitor = std::function<void(std::string_view record)>;

  virtual ~StoryFiles() = default;

  // Calls `visit` with every move-table line whose field 1 is exactly `id`,
  // in file order. Throws IoError when the table cannot be opened or read;
  // records visited before a failed read stay visited.
  virtual void ForEachRecord(std::string_view id, const RecordVisitor& visit) = 0;

  // The detail text as the text area shows it: each line followed by CR LF.
  // Throws IoError.
  virtual std::string DetailText(std::string_view detail_id) = 0;
};

}  // namespace velmora
