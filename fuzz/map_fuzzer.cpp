// A move table through velmora-map's map and its DOT output. Whatever its
// bytes, the map is planned and drawn without a fault, has a node for every
// move, stays within the bounds it was given, and reports a DOT that cannot
// be written instead of losing it.
#include "engine/memory_story.h"
#include "tools/map/story_map.h"
#include "tools/cli/tool_output.h"

#include "fuzz_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace {

// Detail texts with what Graphviz would read as escapes, and a byte that is not CP932.
const std::map<std::string, std::string, std::less<>> kDetails = {
    {"000", "a \\N\\n &lt;\r\n"}, {"001", "ok\r\n\xFF\r\n"}, {"", "empty id\r\n"}};

void Draw(velmora::MemoryStory& story, const velmora::MapOptions& options) {
  try {
    const velmora::StoryMap map(story, nullptr, options);
    if (!options.from) VELMORA_FUZZ_CHECK(map.nodes() >= story.table().move_count());
    VELMORA_FUZZ_CHECK(options.max_nodes == 0 || map.nodes() <= options.max_nodes);
    VELMORA_FUZZ_CHECK(options.max_edges == 0 || map.edges() <= options.max_edges);
    const std::string dot = map.Dot();
    VELMORA_FUZZ_CHECK(dot.find("\"#legend\"") != std::string::npos && dot.find("label=<<TABLE") != std::string::npos);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full >= 0) {
      velmora::FdOutput out(full);
      VELMORA_FUZZ_CHECK(!(map.WriteDot(out) && out.Flush()));
      ::close(full);
    }
  } catch (const velmora::MapTooLarge& large) {
    VELMORA_FUZZ_CHECK(large.nodes() > options.max_nodes || large.edges() > options.max_edges);
  } catch (const velmora::MapError&) {
    // --from names a move the table does not have, or more than one reads so.
    VELMORA_FUZZ_CHECK(options.from.has_value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::MemoryStory story(std::string(reinterpret_cast<const char*>(data), size), kDetails);
  velmora::MapOptions options;
  Draw(story, options);
  options.cluster = velmora::MapOptions::Cluster::kChapter;
  options.from = "000";
  options.depth = 1;
  Draw(story, options);
  options.cluster = velmora::MapOptions::Cluster::kPrefix;
  options.from.reset();
  options.max_nodes = 6;
  options.max_edges = 12;
  Draw(story, options);
  return 0;
}
