#pragma once

#include "io_error.h"
#include "story_files.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class DiskStory;

// A story read into memory once, for tools that take many moves: finding a
// move's records is a hash lookup, never a scan. It answers exactly as the
// files it was read from would, errors included.
class MemoryStory : public StoryFiles {
 public:
  // Reads the move table of `disk` now and each detail text the first time it
  // is asked for. A table that cannot be opened or read is kept as its error.
  explicit MemoryStory(const DiskStory& disk);
  // A story from bytes: the move table (or its error) and the detail files by
  // detail id; an id not in `details` is a missing file.
  MemoryStory(std::string_view move_table, const std::map<std::string, std::string, std::less<>>& details);
  // The move table from bytes already read from `disk`'s table, and each detail
  // text from `disk` the first time it is asked for.
  MemoryStory(const DiskStory& disk, std::string_view move_table);

  // The index points into lines_, which a copy would not share.
  MemoryStory(const MemoryStory&) = delete;
  MemoryStory& operator=(const MemoryStory&) = delete;
  MemoryStory(MemoryStory&&) = default;
  MemoryStory& operator=(MemoryStory&&) = default;

  void ForEachRecord(std::string_view id, const RecordVisitor& visit) override;
  std::string DetailText(std::string_view detail_id) override;

  // A move id that has a record, with the line of its last record (from 1),
  // which is the one the reader shows.
  struct Move {
    std::string_view id;
    std::uint32_t last;
  };
  // Every move id with a record, in the order of its first record.
  const std::vector<Move>& moves() const { return moves_; }
  // The position of `id` in moves(), or nothing when no record has it.
  std::optional<std::uint32_t> MoveIndex(std::string_view id) const;

  // The move table's lines as the reader reads them.
  const std::vector<std::string>& lines() const { return lines_; }
  // The error a move would raise on opening the table, or after reading all its lines.
  const std::optional<IoError>& table_error() const { return table_error_; }
  bool table_opened() const { return table_opened_; }

 private:
  void IndexLines();

  const DiskStory* disk_ = nullptr;
  std::vector<std::string> lines_;
  // The ids by open addressing: each slot holds an id and its first line;
  // the later lines with that id follow through next_line_, in table order.
  // Kept flat so that a move costs a probe or two, not a walk through nodes.
  struct IdSlot {
    std::string_view id;
    std::size_t hash = 0;
    std::uint32_t first = 0;  // line index + 1, or 0 for a free slot
    std::uint32_t move = 0;   // the id's position in moves_
  };
  const IdSlot* FindId(std::string_view id) const;
  std::vector<IdSlot> id_slots_;
  std::vector<Move> moves_;
  std::vector<std::uint32_t> next_line_;  // per line: the next line with its id + 1, or 0
  bool table_opened_ = false;
  std::optional<IoError> table_error_;
  // Each detail text as shown, or the error reading it raised.
  struct Detail {
    std::string text;
    std::optional<IoError> error;
  };
  std::map<std::string, Detail, std::less<>> details_;
};

}  // namespace velmora
