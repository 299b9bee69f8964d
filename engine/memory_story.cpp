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

// A detail file's bytes as the text area shows them: each line followed by CR LF.
std::string ShownText(std::string_view bytes) {
  std::string text;
  LineReader reader(bytes);
  std::string_view line;
  while (reader.Next(line)) text.append(line).append("\r\n");
  return text;
}

}  // namespace

MemoryStory::MemoryStory(const DiskStory& disk, unsigned parts)
    : disk_(&disk), bytes_(ReadTable(disk, table_opened_, table_error_)), table_(bytes_->bytes(), parts) {}

MemoryStory::MemoryStory(std::string move_table, const std::map<std::string, std::string, std::less<>>& details,
                         unsigned parts)
    : table_opened_(true),
      bytes_(std::make_unique<WholeFile>(std::move(move_table))),
      table_(bytes_->bytes(), parts) {
  for (const auto& [id, bytes] : details) details_.emplace(id, Detail{ShownText(bytes), std::nullopt});
}

MemoryStory::MemoryStory(DetailSource details, std::string move_table, unsigned parts)
    : table_opened_(true),
      bytes_(std::make_unique<WholeFile>(std::move(move_table))),
      table_(bytes_->bytes(), parts),
      source_(std::move(details)) {}

void MemoryStory::ForEachRecord(std::string_view id, const RecordVisitor& visit) {
  if (!table_opened_) throw *table_error_;
  for (std::uint32_t n = table_.Find(id); n != MoveTable::kNone; n = table_.NextRecord(n)) visit(table_.line(n));
  if (table_error_) throw *table_error_;
}

std::string MemoryStory::DetailText(std::string_view detail_id) {
  auto it = details_.find(detail_id);
  if (it == details_.end()) {
    Detail detail;
    if (source_) {
      try {
        detail.text = ShownText(source_(detail_id));
      } catch (const IoError& e) {
        detail.error = e;
      }
    } else if (disk_ == nullptr) {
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
