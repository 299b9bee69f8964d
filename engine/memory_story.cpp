#include "engine/memory_story.h"

#include "engine/disk_story.h"
#include "engine/line_reader.h"
#include "engine/story_paths.h"

#include <cerrno>

namespace velmora {
namespace {

// The table's bytes from disk; on failure, none, and the error kept.
std::unique_ptr<WholeFile> ReadTable(const DiskStory& disk, bool& opened, std::optional<IoError>& error) {
  try {
    auto bytes = std::make_unique<WholeFile>(WholeFile::Read(disk.Resolve(kMoveTablePath), &error));
    opened = true;
    return bytes;
  } catch (const IoError& e) {
    error = e;
    return std::make_unique<WholeFile>(std::string());
  }
}

}  // namespace

MemoryStory::MemoryStory(const DiskStory& disk, unsigned parts)
    : disk_(&disk), bytes_(ReadTable(disk, table_opened_, table_error_)), table_(bytes_->bytes(), parts) {}

MemoryStory::MemoryStory(std::string move_table, const std::map<std::string, std::string, std::less<>>& details,
                         unsigned parts)
    : table_opened_(true),
      bytes_(std::make_unique<WholeFile>(std::move(move_table))),
      table_(bytes_->bytes(), parts) {
  for (const auto& [id, bytes] : details) {
    Detail detail;
    LineReader reader(bytes);
    std::string_view line;
    while (reader.Next(line)) detail.text.append(line).append("\r\n");
    details_.emplace(id, std::move(detail));
  }
}

void MemoryStory::ForEachRecord(std::string_view id, const RecordVisitor& visit) {
  ForEachRecordLine(id, [&](std::uint32_t n) { visit(table_.line(n)); });
}

void MemoryStory::ForEachRecordLine(std::string_view id, const std::function<void(std::uint32_t line)>& visit) {
  if (!table_opened_) throw *table_error_;
  for (std::uint32_t n = table_.Find(id); n != MoveTable::kNone; n = table_.NextRecord(n)) visit(n);
  if (table_error_) throw *table_error_;
}

std::string MemoryStory::DetailText(std::string_view detail_id) { return DetailTextRef(detail_id); }

const std::string& MemoryStory::DetailTextRef(std::string_view detail_id) {
  auto it = details_.find(detail_id);
  if (it == details_.end()) {
    Detail detail;
    if (disk_ == nullptr) {
      detail.error = IoError(IoCause::kFileNotFound, ENOENT, DetailPath(detail_id));
    } else {
      try {
        AppendDetailText(disk_->Resolve(DetailPath(detail_id)), detail.text);
      } catch (const IoError& e) {
        detail.error = e;
      }
    }
    it = details_.emplace(std::string(detail_id), std::move(detail)).first;
  }
  if (it->second.error) throw *it->second.error;
  return it->second.text;
}

}  // namespace velmora
