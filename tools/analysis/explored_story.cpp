/*
 * Hands the engine each record of an id and counts it only once the visitor returns, so one that
 * throws midway stays uncounted.
 */
#include "tools/analysis/explored_story.h"

#include "engine/memory_story.h"

namespace velmora {

void ExploredStory::ForEachRecord(std::string_view id, const RecordVisitor& visit) {
  inner_.ForEachRecordLine(id, [&](std::uint32_t line) {
    visit(inner_.table().line(line));
    last_applied = line;
    ++applied;
  });
}

std::string ExploredStory::DetailText(std::string_view detail_id) {
  inner_.DetailTextRef(detail_id);
  return {};
}

}  // namespace velmora
