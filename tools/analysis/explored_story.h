#pragma once

#include "engine/story.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

class MemoryStory;

// The story as the engine sees it while a tool explores: each record applied
// is named by its line, and a detail text is checked but not copied, since a
// state is known by the record it shows and never by the text's bytes.
class ExploredStory : public Story {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  explicit ExploredStory(MemoryStory& inner) : inner_(inner) {}

  void ForEachRecord(std::string_view id, const RecordVisitor& visit) override;
  std::string DetailText(std::string_view detail_id) override;

  int applied = 0;                     // records applied in full since this was last set to 0
  std::uint32_t last_applied = kNone;  // the line (from 0) of the last of them

 private:
  MemoryStory& inner_;
};

}  // namespace velmora
