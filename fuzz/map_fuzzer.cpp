// A move table through velmora-map's map, its DOT output and its page.
// Whatever its bytes, the map is planned and drawn without a fault, has a
// node for every move, stays within the bounds it was given, and reports a
// DOT that cannot be written instead of losing it; the page's data is JSON
// with a node for every one the map has and nothing that ends its element.
#include "engine/memory_story.h"
#include "tools/analysis/analysis.h"
#include "tools/cli/fd_output.h"
#include "tools/map/map_findings.h"
#include "tools/map/map_page.h"
#include "tools/map/story_map.h"

#include "fuzz_check.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/mman.h>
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

// The page of the map that `options` ask for, written as it is before a layout.
void Page(velmora::MemoryStory& story, const velmora::MapOptions& options) {
  try {
    velmora::AnalysisOptions asked;
    asked.explore = false;
    const velmora::Analysis analysis = velmora::AnalyseStory(story, asked);
    const velmora::MapPlan plan(story, nullptr, options);
    const velmora::MapFindings findings = velmora::PlaceFindings(analysis, plan);
    const velmora::MapPage page(plan, findings);
    const int fd = ::memfd_create("velmora-map-page", MFD_CLOEXEC);
    if (fd < 0) return;
    {
      velmora::FdOutput out(fd);
      VELMORA_FUZZ_CHECK(page.Write(out) && out.Flush());
    }
    std::string html(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    VELMORA_FUZZ_CHECK(::pread(fd, html.data(), html.size(), 0) == static_cast<ssize_t>(html.size()));
    ::close(fd);
    const std::string open = "<script type=\"application/json\" id=\"map_data\">";
    const std::size_t start = html.find(open);
    VELMORA_FUZZ_CHECK(start != std::string::npos);
    const std::size_t end = html.find("</script>", start);
    VELMORA_FUZZ_CHECK(end != std::string::npos);
    const std::string data = html.substr(start + open.size(), end - start - open.size());
    VELMORA_FUZZ_CHECK(data.find('<') == std::string::npos);
    const nlohmann::json parsed = nlohmann::json::parse(data, nullptr, false);
    VELMORA_FUZZ_CHECK(!parsed.is_discarded());
    VELMORA_FUZZ_CHECK(parsed["nodes"].size() == plan.nodes());
    VELMORA_FUZZ_CHECK(parsed["edges"].size() % 6 == 0);
  } catch (const velmora::MapTooLarge& large) {
    VELMORA_FUZZ_CHECK(large.nodes() > options.max_nodes || large.edges() > options.max_edges);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::MemoryStory story(std::string(reinterpret_cast<const char*>(data), size), kDetails);
  velmora::MapOptions options;
  Draw(story, options);
  Page(story, options);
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
