#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velmora {

// A story as the engine reads it: from its files at every move for the
// reader, or from one reading kept in memory for tools that take many moves.
class Story {
 public:
  using RecordVisitor = std::function<void(std::string_view record)>;

  virtual ~Story() = default;

  // Calls `visit` with every move-table line whose field 1 is exactly `id`,
  // in file order. Throws IoError when the table cannot be opened or read;
  // records visited before a failed read stay visited.
  virtual void ForEachRecord(std::string_view id, const RecordVisitor& visit) = 0;

  // The detail text as the text area shows it: each line followed by CR LF.
  // Throws IoError.
  virtual std::string DetailText(std::string_view detail_id) = 0;
};

}  // namespace velmora
