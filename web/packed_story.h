#pragma once

#include "engine/memory_story.h"
#include "engine/story.h"
#include "web/story_pack.h"

namespace velmora {

// The story of a page: the engine's in-memory story over the packed bytes,
// raising the errors the reader met at publishing where it met them.
class PackedStory : public Story {
 public:
  explicit PackedStory(StoryPack pack);

  void ForEachRecord(std::string_view id, const RecordVisitor& visit) override;
  std::string DetailText(std::string_view detail_id) override;

 private:
  bool table_opened_;
  std::optional<IoError> table_error_;
  std::map<std::string, IoError, std::less<>> detail_errors_;
  std::map<std::string, std::uint64_t, std::less<>> details_too_long_;
  MemoryStory memory_;
};

}  // namespace velmora
