#include "memory_story.h"

#include "disk_story.h"
#include "line_reader.h"
#include "record_fields.h"

#include <cerrno>
#include <functional>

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
  std::size_t size = 16;
  while (size < 2 * lines_.size()) size *= 2;
  id_slots_.assign(size, IdSlot{});
  next_line_.assign(lines_.size(), 0);
  // The last line seen of each slot's id, while the chains are built.
  std::vector<std::uint32_t> tail(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t n = 0; n < lines_.size(); ++n) {
    const std::string_view id = FirstField(lines_[n]);
    const std::size_t hash = std::hash<std::string_view>{}(id);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      IdSlot& slot = id_slots_[i];
      if (slot.first == 0) {
        slot = IdSlot{id, hash, static_cast<std::uint32_t>(n + 1), static_cast<std::uint32_t>(moves_.size())};
        moves_.push_back(Move{id, static_cast<std::uint32_t>(n + 1)});
        tail[i] = static_cast<std::uint32_t>(n + 1);
        break;
      }
      if (slot.hash == hash && slot.id == id) {
        next_line_[tail[i] - 1] = static_cast<std::uint32_t>(n + 1);
        tail[i] = static_cast<std::uint32_t>(n + 1);
        moves_[slot.move].last = static_cast<std::uint32_t>(n + 1);
        break;
      }
    }
  }
}

const MemoryStory::IdSlot* MemoryStory::FindId(std::string_view id) const {
  if (id_slots_.empty()) return nullptr;
  const std::size_t hash = std::hash<std::string_view>{}(id);
  const std::size_t mask = id_slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const IdSlot& slot = id_slots_[i];
    if (slot.first == 0) return nullptr;
    if (slot.hash == hash && slot.id == id) return &slot;
  }
}

std::optional<std::uint32_t> MemoryStory::MoveIndex(std::string_view id) const {
  const IdSlot* slot = FindId(id);
  if (slot == nullptr) return std::nullopt;
  return slot->move;
}

void MemoryStory::ForEachRecord(std::string_view id, const RecordVisitor& visit) {
  if (!table_opened_) throw *table_error_;
  if (const IdSlot* slot = FindId(id)) {
    for (std::uint32_t n = slot->first; n != 0; n = next_line_[n - 1]) visit(lines_[n - 1]);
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
