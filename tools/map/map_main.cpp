// velmora-map: the story as a Graphviz graph.
#include "display/error_text.h"
#include "engine/disk_story.h"
#include "engine/memory_story.h"
#include "engine/story_paths.h"
#include "tools/authoring/explorer.h"
#include "tools/authoring/story_map.h"
#include "tools/authoring/tool_options.h"

#include <iostream>
#include <optional>

namespace {

constexpr const char kUsage[] =
    "usage: velmora-map [-C DIR] [--explored [--max-states N]] [--format dot|svg|png -o FILE]\n"
    "Draws the story that the reader finds from the working folder DIR (the current one by\n"
    "default): a node per move, an edge per entry, dashed for an entry's alternate target.\n"
    "Endings have a double border, moves no link reaches are red and dashed, targets with no\n"
    "record are red octagons. DOT goes to standard output unless --format and -o say otherwise.\n"
    "  --explored      grey what no reader can reach, by playing every choice\n"
    "  --max-states N  bound that exploration (default 100000)\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  std::ios::sync_with_stdio(false);
  const ToolOptions options(argc, argv, {"--help", "--explored"}, {"--format", "-o", "--max-states"});
  if (const auto status = EarlyExit("velmora-map", options, kUsage)) return *status;
  const std::string format = options.value("--format").value_or("dot");
  const std::optional<std::string> output = options.value("-o");
  if (format != "dot" && format != "svg" && format != "png") {
    std::cerr << "velmora-map: --format is dot, svg or png\n";
    return kExitCannot;
  }
  if (format != "dot" && !output) {
    std::cerr << "velmora-map: --format " << format << " needs -o FILE\n";
    return kExitCannot;
  }
  ExploreOptions explore;
  explore.folder = options.folder();
  if (!ReadMaxStates("velmora-map", options, explore.max_states)) return kExitCannot;
  if (!UsableFolder("velmora-map", options.folder())) return kExitCannot;

  const DiskStory disk(options.folder());
  MemoryStory story(disk);
  if (story.table_error()) {
    std::cerr << "velmora-map: " << kMoveTablePath << ": " << ErrorText(*story.table_error()) << '\n';
    return kExitFound;
  }
  std::optional<ExploreResult> explored;
  if (options.has("--explored")) explored = Explore(story, explore, nullptr);
  const StoryMap map(story, explored ? &*explored : nullptr);
  if (format == "dot" && !output) {
    std::cout << map.Dot();
    return kExitClean;
  }
  if (!map.Render(format, *output)) {
    std::cerr << "velmora-map: Graphviz could not render " << format << " to '" << *output << "'\n";
    return kExitCannot;
  }
  return kExitClean;
}
