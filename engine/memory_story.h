#pragma once

#include "engine/io_error.h"
#include "engine/move_table.h"
#include "engine/story.h"
#include "engine/whole_file.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

class DiskStory;

// A story read into memory once, for tools that take many moves: finding a
// move's records is a lookup in the table's index, never a scan. It answers
// exactly as the files it was read from would, errors included.
class MemoryStory : public Story {
 public:
  // Reads the move table of `disk` whole now and each detail text the first
  // time it is asked for. A table that cannot be opened or read is kept as
  // its error. The table is indexed in `parts` parts (0: as many as worth it).
  explicit MemoryStory(const DiskStory& disk, unsigned parts = 0);
  // A story from bytes: the move table and the detail files by detail id;
  // an id not in `details` is a missing file.
  MemoryStory(std::string move_table, const std::map<std::string, std::string, std::less<>>& details,
              unsigned parts = 0);
  // The bytes of a detail file by detail id, or its text as already shown
  // (ReadDetailText, for a file on disk: bounded as it is read), which reads
  // the same; throws IoError as opening or reading the file would, or
  // DetailTextTooLong.
  using DetailSource = std::function<std::string(std::string_view detail_id)>;
  // A story from the move table's bytes whose detail files come from
  // `details`, asked once per id the first time it is needed.
  MemoryStory(DetailSource details, std::string move_table, unsigned parts = 0);
  // The same for a move table as one reading of it left it: `opened` false
  // when it could not be opened, `table_error` the error opening or reading
  // it raised, if any, which every move then raises as the files would.
  MemoryStory(DetailSource details, std::string move_table, bool opened, std::optional<IoError> table_error,
              unsigned parts = 0);
  // A story over a move table's bytes shared with their owner, who changes
  // them no more while the story lives: an editor's text, indexed as it is.
  MemoryStory(DetailSource details, std::shared_ptr<const std::string> move_table, unsigned parts = 0);

  void ForEachRecord(std::string_view id, const RecordVisitor& visit) override;
  std::string DetailText(std::string_view detail_id) override;

  // As ForEachRecord, naming each record by its line in table() (from 0).
  void ForEachRecordLine(std::string_view id, const std::function<void(std::uint32_t line)>& visit);
  // As DetailText, without a copy: the text lives as long as the story.
  const std::string& DetailTextRef(std::string_view detail_id);
  // Whether a detail text is shown, and why not, without its path: for
  // callers that ask of many texts.
  struct DetailStatus {
    IoCause cause = IoCause::kOther;
    int error_number = 0;        // the system's number of the error reading it raised
    std::uint64_t too_long = 0;  // a page past the bound: its size as shown
    bool shown() const { return error_number == 0 && too_long == 0; }
    // The message of the box the reader shows for a text that is not shown.
    std::string Message() const;
    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 takes the defaulted <=> for a 0 literal
    auto operator<=>(const DetailStatus&) const = default;
  };
  DetailStatus Status(std::string_view detail_id);
  // Reads the detail texts named by `detail_ids` that are not read yet, on up
  // to `threads` threads side by side, as DetailText would read each.
  void Preload(const std::vector<std::string_view>& detail_ids, unsigned threads);
  // Asks the source for the detail text again the next time it is needed,
  // for a source whose text has changed; a reference DetailTextRef gave for
  // it no longer holds.
  void Reread(std::string_view detail_id);

  // The move table's lines and moves, as the reader reads them.
  const MoveTable& table() const { return table_; }
  // The folder the detail texts come from, or nullptr for a story from bytes.
  const DiskStory* disk() const { return disk_; }
  // The error a move raises on opening the table, or after reading all its lines.
  const std::optional<IoError>& table_error() const { return table_error_; }
  bool table_opened() const { return table_opened_; }

 private:
  const DiskStory* disk_ = nullptr;
  bool table_opened_ = false;
  std::optional<IoError> table_error_;
  // Behind a pointer, so that the table's views stay put when the story moves.
  std::unique_ptr<WholeFile> bytes_;
  MoveTable table_;
  // Each detail text as shown, or why it is not (its path follows from the
  // id): kept small, since a table may name a million texts that are not there.
  struct Detail {
    std::string text;
    DetailStatus status;
  };
  const Detail& Find(std::string_view detail_id);
  Detail Read(std::string_view detail_id) const;
  [[noreturn]] void Throw(std::string_view detail_id, const DetailStatus& status) const;
  // By detail id; looked up with the views the table holds.
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };
  std::unordered_map<std::string, Detail, IdHash, std::equal_to<>> details_;
  DetailSource source_;
};

}  // namespace velmora
