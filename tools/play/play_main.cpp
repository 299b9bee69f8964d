// velmora-play: the reader without a window.
#include "engine/disk_story.h"
#include "tools/play/player.h"
#include "tools/authoring/tool_options.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr const char kUsage[] =
    "usage: velmora-play [-C DIR] [--json | --raw]\n"
    "Runs the reader's start-up and choices without a window, in the working folder DIR\n"
    "(the current one by default). Each line of standard input picks an item of the list\n"
    "by its position, from 1; the end of input ends the run.\n"
    "  --json  one JSON object per line: screen, message and error records\n"
    "  --raw   write the story's bytes unchanged instead of decoding them to UTF-8\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  std::ios::sync_with_stdio(false);
  const ToolOptions options(argc, argv, {"--help", "--json", "--raw"}, {});
  if (const auto status = EarlyExit("velmora-play", options, kUsage)) return *status;
  if (options.has("--json") && options.has("--raw")) {
    std::cerr << "velmora-play: --json and --raw do not go together\n";
    return kExitCannot;
  }
  if (!UsableFolder("velmora-play", options.folder())) return kExitCannot;
  const PlayFormat format = options.has("--json")  ? PlayFormat::kJson
                            : options.has("--raw") ? PlayFormat::kRaw
                                                   : PlayFormat::kPlain;
  DiskStory story(options.folder());
  Player player(story, std::cout, format);
  player.Start();
  std::string line;
  for (int line_no = 1; std::getline(std::cin, line); ++line_no) {
    if (line.ends_with('\r')) line.pop_back();
    int position = 0;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), position);
    const bool number = ec == std::errc() && end == line.data() + line.size() && !line.empty();
    if (!number || !player.Choose(position)) {
      std::cerr << "velmora-play: input line " << line_no << ": '" << line << "' names no position of the list (";
      const std::size_t size = player.window().names().size();
      if (size == 0) {
        std::cerr << "the list is empty";
      } else {
        std::cerr << "1 to " << size;
      }
      std::cerr << ")\n";
    }
  }
  std::cout.flush();
  return kExitClean;
}
