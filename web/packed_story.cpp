/*
 * Answers the engine from an unpacked story, throwing a recorded error where the pack holds one
 * and leaving the rest to the in-memory story.
 */
#include "web/packed_story.h"

#include "engine/detail_text.h"

namespace velmora {

PackedStory::PackedStory(StoryPack pack)
    : table_opened_(pack.table_opened),
      table_error_(std::move(pack.table_error)),
      detail_errors_(std::move(pack.detail_errors)),
      details_too_long_(std::move(pack.details_too_long)),
      memory_(std::move(pack.table), pack.details) {}

void PackedStory::ForEachRecord(std::string_view id, const RecordVisitor& visit) {
  // Unpack never leaves table_opened false without a table_error, so this dereference finds a
  // value.
  if (!table_opened_) throw *table_error_;
  memory_.ForEachRecord(id, visit);
  // Thrown last, so the records read before the failure are visited first.
  if (table_error_) throw *table_error_;
}

std::string PackedStory::DetailText(std::string_view detail_id) {
  if (const auto it = detail_errors_.find(detail_id); it != detail_errors_.end()) throw it->second;
  if (const auto it = details_too_long_.find(detail_id); it != details_too_long_.end()) {
    throw DetailTextTooLong(it->second);
  }
  return memory_.DetailText(detail_id);
}

}  // namespace velmora
