/*
 * Answers for a story's moves and detail texts from memory, keeping failures as data that is
 * raised again at each ask. The constructors settle the move table's bytes and then index them,
 * and ForEachRecordLine walks that index. Detail texts go through one cache: Find looks there and
 * calls Read on a miss, DetailTextRef turns a failed status into an exception through Throw, and
 * Status hands it over as it is. Preload fills the same cache ahead of need, and Reread drops one
 * text from it.
 */
#include "engine/memory_story.h"

#include "engine/detail_text.h"
#include "engine/disk_story.h"
#include "engine/run_parts.h"
#include "engine/story_file.h"
#include "engine/story_paths.h"

#include <algorithm>

namespace velmora {
namespace {

// The table's bytes from disk; on failure, none, and the error kept.
std::unique_ptr<WholeFile> ReadTable(const DiskStory& disk, bool& opened, std::optional<IoError>& error) {
  try {
    // An error stored through the pointer without a throw still counts as opened, so the bytes
    // that did arrive are indexed.
    auto bytes = std::make_unique<WholeFile>(WholeFile::Read(disk.Resolve(kMoveTablePath), &error));
    opened = true;
    return bytes;
  } catch (const IoError& e) {
    error = e;
    return std::make_unique<WholeFile>(std::string());
  }
}

}  // namespace

// Relies on the members' declaration order: ReadTable writes table_opened_ and table_error_, which
// must already hold their defaults, and table_ needs bytes_ filled.
MemoryStory::MemoryStory(const DiskStory& disk, unsigned parts)
    : disk_(&disk), bytes_(ReadTable(disk, table_opened_, table_error_)), table_(bytes_->bytes(), parts) {}

MemoryStory::MemoryStory(std::string move_table, const std::map<std::string, std::string, std::less<>>& details,
                         unsigned parts)
    : table_opened_(true), bytes_(std::make_unique<WholeFile>(std::move(move_table))), table_(bytes_->bytes(), parts) {
  for (const auto& [id, bytes] : details) {
    Detail detail;
    try {
      detail.text = ShownDetailText(bytes);
    } catch (const DetailTextTooLong& e) {
      detail.status.too_long = e.shown_bytes();
    }
    details_.emplace(id, std::move(detail));
  }
}

MemoryStory::MemoryStory(DetailSource details, std::string move_table, unsigned parts)
    : MemoryStory(std::move(details), std::move(move_table), true, std::nullopt, parts) {}

// With `opened` false, `table_error` must hold an error, since ForEachRecordLine throws it without
// checking.
MemoryStory::MemoryStory(DetailSource details, std::string move_table, bool opened, std::optional<IoError> table_error,
                         unsigned parts)
    : table_opened_(opened),
      table_error_(std::move(table_error)),
      bytes_(std::make_unique<WholeFile>(std::move(move_table))),
      table_(bytes_->bytes(), parts),
      source_(std::move(details)) {}

MemoryStory::MemoryStory(DetailSource details, std::shared_ptr<const std::string> move_table, unsigned parts)
    : table_opened_(true),
      bytes_(std::make_unique<WholeFile>(std::move(move_table))),
      table_(bytes_->bytes(), parts),
      source_(std::move(details)) {}

void MemoryStory::ForEachRecord(std::string_view id, const RecordVisitor& visit) {
  ForEachRecordLine(id, [&](std::uint32_t n) { visit(table_.line(n)); });
}

void MemoryStory::ForEachRecordLine(std::string_view id, const std::function<void(std::uint32_t line)>& visit) {
  // An unopened table fails before any visit, while one whose reading broke off gives its records
  // first and raises the error after them, even when no record matched.
  if (!table_opened_) throw *table_error_;
  for (std::uint32_t n = table_.Find(id); n != MoveTable::kNone; n = table_.NextRecord(n)) visit(n);
  if (table_error_) throw *table_error_;
}

std::string MemoryStory::DetailText(std::string_view detail_id) { return DetailTextRef(detail_id); }

// Turns both kinds of failure into a status and leaves details_ alone, which lets Preload run it
// on several threads at once.
MemoryStory::Detail MemoryStory::Read(std::string_view detail_id) const {
  Detail detail;
  try {
    if (source_) {
      detail.text = ShownDetailText(source_(detail_id));
    } else if (disk_ == nullptr) {
      detail.status.error_number = kFileNotFoundError;
      detail.status.cause = IoCause::kFileNotFound;
    } else {
      const std::string path = disk_->DetailFile(detail_id);
      // A path that cannot be resolved fails its open with the error that
      // looking it up gives, and a lookup holds no handle, which threads
      // of one process wait on each other for.
      if (path.find('\0') == std::string::npos) {
        if (const int error = LookUpError(path); error != 0) throw IoError::FromSystem(error, path);
      }
      detail.text = ReadDetailText(path);
    }
  } catch (const IoError& e) {
    detail.text.clear();
    detail.status.error_number = e.error_number();
    detail.status.cause = e.cause();
  } catch (const DetailTextTooLong& e) {
    detail.text.clear();
    detail.status.too_long = e.shown_bytes();
  }
  return detail;
}

void MemoryStory::Throw(std::string_view detail_id, const DetailStatus& status) const {
  if (status.too_long != 0) throw DetailTextTooLong(status.too_long);
  // The status holds no path, so it is worked out again from the id.
  const std::string path = disk_ ? disk_->Resolve(DetailPath(detail_id)) : DetailPath(detail_id);
  throw IoError(status.cause, status.error_number, path);
}

std::string MemoryStory::DetailStatus::Message() const {
  if (too_long != 0) return DetailTextTooLong(too_long).message();
  return IoErrorMessage(cause, error_number);
}

const MemoryStory::Detail& MemoryStory::Find(std::string_view detail_id) {
  auto it = details_.find(detail_id);
  // Failures are cached too: a missing file stays missing until Reread. Growing the map does not
  // move its elements, so references given out earlier stay good.
  if (it == details_.end()) it = details_.emplace(std::string(detail_id), Read(detail_id)).first;
  return it->second;
}

void MemoryStory::Preload(const std::vector<std::string_view>& detail_ids, unsigned threads) {
  if (disk_ == nullptr) return;
  std::vector<std::string_view> wanted;
  for (const std::string_view id : detail_ids) {
    if (details_.find(id) == details_.end()) wanted.push_back(id);
  }
  std::vector<Detail> read(wanted.size());
  details_.reserve(details_.size() + wanted.size());
  // No more parts than texts to read, and at least one thread even when `threads` is 0.
  const auto parts = static_cast<unsigned>(std::min<std::size_t>(wanted.size(), std::max(1u, threads)));
  RunParts(
      parts,
      [&](unsigned part) {
        // Neighbouring parts share a bound, so no text is skipped or read twice: 10 texts in 4
        // parts split at 0, 2, 5, 7 and 10.
        for (std::size_t i = wanted.size() * part / parts; i < wanted.size() * (part + 1) / parts; ++i) {
          read[i] = Read(wanted[i]);
        }
      },
      parts);
  // The map is filled only here, after the parallel reads; for an id listed twice, the first
  // result stays.
  for (std::size_t i = 0; i < wanted.size(); ++i) details_.emplace(std::string(wanted[i]), std::move(read[i]));
}

void MemoryStory::Reread(std::string_view detail_id) {
  if (const auto it = details_.find(detail_id); it != details_.end()) details_.erase(it);
}

const std::string& MemoryStory::DetailTextRef(std::string_view detail_id) {
  const Detail& detail = Find(detail_id);
  if (!detail.status.shown()) Throw(detail_id, detail.status);
  return detail.text;
}

MemoryStory::DetailStatus MemoryStory::Status(std::string_view detail_id) { return Find(detail_id).status; }

}  // namespace velmora
