#include "memory_story.h"

#include "disk_story.h"
#include "line_reader.h"
#include "record_fields.h"

#include <cerrno>

namespace velmora {

MemoryStory::MemoryStory(const DiskStory& disk) : disk_(&disk) {
  try {
    LineReader reader = LineReader::Open(disk.Resolve(kMoveTablePath));
    table_opened_ = true;
    std::string_view line;
    while (reader.Next(line)) lines_.emplace_back(line);
  } catch (const IoError& e) {
    table_error_ = e;
  }
  IndexLines();
}

MemoryStory::MemoryStory(std::string_view move_table, const std::map<std::string, std::string, std::less<>>& details)
    : table_opened_(true) {
  LineReader reader(move_table);
  std::string_view line;
  while (reader.Next(line)) lines_.emplace_back(line);
  IndexLines();
  for (auto& [id, bytes] : details) {
    Detail detail;
    LineReader detail_reader(bytes);
    while (detail_reader.Next(line)) detail.text.append(line).append("\r\n");
    details_.emplace(id, std::move(detail));
  }
}

MemoryStory::MemoryStory(const DiskStory& disk, std::string_view move_table) : disk_(&disk), table_opened_(true) {
  LineReader reader(move_table);
  std::string_view line;
  while (reader.Next(line)) lines_.emplace_back(line);
  IndexLines();
}

void MemoryStory::IndexLines() {
  for (std::size_t i = 0; i < lines_.size(); ++i) records_by_id_[FirstField(lines_[i])].push_back(i);
}

void MemoryStory::ForEachRecord(std::string_view id, const RecordVisitor& visit) {
  if (!table_opened_) throw *table_error_;
  if (const auto it = records_by_id_.find(id); it != records_by_id_.end()) {
    for (const std::size_t i : it->second) visit(lines_[i]);
  }
  if (table_error_) throw *table_error_;
}

std::string MemoryStory::DetailText(std::string_view detail_id) {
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
