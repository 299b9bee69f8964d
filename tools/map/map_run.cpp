#include "tools/map/map_run.h"

#include "display/error_text.h"
#include "engine/disk_story.h"
#include "engine/memory_story.h"
#include "engine/move_record.h"
#include "engine/story_paths.h"
#include "tools/cli/tool_options.h"
#include "tools/cli/tool_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <unordered_set>

namespace velmora {
namespace {

constexpr const char kTool[] = "velmora-map";

// 12345 as "12,345".
std::string Grouped(std::size_t n) {
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return digits;
}

// Says why the map is not drawn, and what draws it.
void SayTooLarge(const MapRun& run, const MapTooLarge& large, const MapBounds& bounds) {
  const bool drawing = run.format != "dot";
  std::cerr << kTool << ": the " << (large.part() ? "part of the map asked for" : "map") << " has "
            << Grouped(large.nodes()) << " nodes";
  if (large.edges() > 0) std::cerr << " and " << Grouped(large.edges()) << " edges";
  const bool nodes_over = large.nodes() > bounds.nodes;
  const bool edges_over = large.edges() > bounds.edges;
  std::cerr << ", more than ";
  if (nodes_over) std::cerr << "--max-nodes " << Grouped(bounds.nodes);
  if (nodes_over && edges_over) std::cerr << " and ";
  if (edges_over) std::cerr << "--max-edges " << Grouped(bounds.edges);
  std::cerr << (nodes_over && edges_over ? " allow" : " allows")
            << (drawing ? " (what " + run.map.layout + " lays out in seconds)" : "") << "; draw it in parts";
  if (large.part()) {
    std::cerr << " with a smaller --depth";
  } else {
    std::cerr << " with --from ID --depth N (the moves within N links of ID)";
  }
  const MapBounds sfdp = DefaultBounds(run.format, "sfdp");
  if (drawing && run.map.layout != "sfdp" && large.nodes() <= sfdp.nodes && large.edges() <= sfdp.edges) {
    std::cerr << ", lay it out with --layout sfdp";
  }
  std::cerr << ", or raise the bounds\n";
}

// Whether `output` is the move table or a detail text the table names:
// writing the map there would overwrite the story.
bool IsStoryFile(const DiskStory& disk, const MemoryStory& story, const std::string& output) {
  namespace fs = std::filesystem;
  std::error_code ec;
  struct stat target {
  }, table{};
  if (::stat(output.c_str(), &target) == 0 && ::stat(disk.Resolve(kMoveTablePath).c_str(), &table) == 0 &&
      target.st_dev == table.st_dev && target.st_ino == table.st_ino) {
    return true;
  }
  const fs::path wanted = fs::weakly_canonical(output, ec);
  if (ec) return false;
  const fs::path details = fs::weakly_canonical(disk.Resolve(kDetailPathPrefix), ec).parent_path();
  if (ec) return false;
  const std::string prefix = fs::path(std::string(kDetailPathPrefix)).filename().string();
  std::unordered_set<std::string_view> seen;
  const MoveTable& t = story.table();
  for (std::uint32_t line = 0; line < t.size(); ++line) {
    const std::string_view id = DetailIdOf(t.line(line));
    if (!seen.insert(id).second) continue;
    const fs::path path = (details / (prefix + std::string(id) + std::string(kDetailPathSuffix))).lexically_normal();
    if (path == wanted) return true;
  }
  return false;
}

void ShowProgress(const StoryMap& map, const MapRun& run, const char* phase, long seconds) {
  std::fprintf(stderr, "\r%s: %s %s nodes and %s edges with %s: %ld s (at most %lld)\033[K", kTool, phase,
               Grouped(map.nodes()).c_str(), Grouped(map.edges()).c_str(), run.map.layout.c_str(), seconds,
               static_cast<long long>(run.time_limit.count()));
}

// Writes or renders the map to `fd`; says what failed.
bool WriteMap(const MapRun& run, const StoryMap& map, int fd, const std::string& name) {
  if (run.format == "dot") {
    FdOutput out(fd);
    if (map.WriteDot(out) && out.Flush()) return true;
    SayWriteError(kTool, out.error(), run.output ? name : std::string());
    return false;
  }
  RenderJob job;
  job.layout = run.map.layout;
  job.format = run.format;
  job.fd = fd;
  job.time_limit = run.time_limit;
  bool shown = false;
  if (run.progress) {
    job.progress = [&](const char* phase, long seconds) {
      ShowProgress(map, run, phase, seconds);
      shown = true;
    };
  }
  try {
    map.Render(job);
  } catch (const MapWriteError& e) {
    if (shown) std::fputs("\r\033[K", stderr);
    SayWriteError(kTool, e.error(), name);
    return false;
  } catch (const MapError& e) {
    if (shown) std::fputs("\r\033[K", stderr);
    std::cerr << kTool << ": " << e.what() << "; no drawing was written\n";
    if (std::string_view(e.what()).find("--time-limit") != std::string_view::npos) {
      std::cerr << kTool << ": draw it in parts with --from ID --depth N, or lay it out with --layout sfdp\n";
    }
    return false;
  }
  if (shown) std::fputs("\r\033[K", stderr);
  return true;
}

}  // namespace

MapBounds DefaultBounds(const std::string& format, const std::string& layout) {
  if (format == "dot") return {50'000, 500'000};
  if (layout == "sfdp") return {2'000, 6'000};
  return {500, 1'500};
}

int RunMap(const MapRun& run) {
  if (run.output && run.output->empty()) {
    std::cerr << kTool << ": -o needs a file name\n";
    return kExitCannot;
  }
  const DiskStory disk(run.folder);
  // Made before any work is done, so that an -o that cannot be written is said at once.
  std::optional<ReplacingFile> file;
  if (run.output) {
    file.emplace(*run.output, OutputRules{disk.Resolve(kTextFolderPath)});
    if (file->fd() < 0) {
      file->Say(kTool);
      return kExitCannot;
    }
  }
  MemoryStory story(disk);
  if (story.table_error()) {
    std::cerr << kTool << ": " << kMoveTablePath << ": " << ErrorText(*story.table_error()) << '\n';
    return kExitCannot;
  }
  // A detail text may lie outside text/, where the reader still reads it.
  if (run.output && IsStoryFile(disk, story, *run.output)) {
    std::cerr << kTool << ": cannot write '" << *run.output << "': it is one of the story's own files\n";
    return kExitCannot;
  }
  const MapBounds defaults = DefaultBounds(run.format, run.map.layout);
  MapOptions options = run.map;
  const MapBounds bounds{options.max_nodes > 0 ? options.max_nodes : defaults.nodes,
                         options.max_edges > 0 ? options.max_edges : defaults.edges};
  options.max_nodes = bounds.nodes;
  options.max_edges = bounds.edges;
  std::optional<ExploreResult> explored;
  try {
    // Refused before the exploration, which takes longer than counting.
    if (!options.from && story.table().move_count() > bounds.nodes)
      throw MapTooLarge(story.table().move_count(), 0, false);
    if (run.explored) {
      explored = Explore(story, run.exploration, nullptr);
      if (explored->stopped) {
        std::cerr << kTool << ": the exploration stopped at --max-states " << run.exploration.max_states
                  << ": what is grey may yet be reached\n";
      }
    }
    const StoryMap map(story, explored ? &*explored : nullptr, options);
    if (!WriteMap(run, map, file ? file->fd() : 1, run.output.value_or(""))) return kExitCannot;
  } catch (const MapTooLarge& large) {
    SayTooLarge(run, large, bounds);
    return kExitCannot;
  } catch (const MapError& e) {
    std::cerr << kTool << ": " << e.what() << '\n';
    return kExitCannot;
  }
  if (file && !file->Commit()) {
    file->Say(kTool);
    return kExitCannot;
  }
  if (!file && ::close(1) != 0) {
    SayWriteError(kTool, errno);
    return kExitCannot;
  }
  return kExitClean;
}

}  // namespace velmora
