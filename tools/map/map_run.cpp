/*
 * Takes a map request from its options to an exit code: it opens the story, makes the output file,
 * sets the bounds, analyses the story and writes DOT text, a rendered drawing or an HTML page.
 * WriteMap and WritePage part by format and share LayOut, which runs the layout job and words its
 * progress and failures. A writer that fails has already said why, so RunMap only turns its false
 * into kExitCannot. The output file is committed last, after all writing has succeeded.
 */
#include "tools/map/map_run.h"

#include "display/error_text.h"
#include "engine/disk_story.h"
#include "engine/memory_story.h"
#include "engine/move_record.h"
#include "engine/story_paths.h"
#include "tools/analysis/analysis.h"
#include "tools/analysis/listing.h"
#include "tools/cli/fd_output.h"
#include "tools/cli/file_system.h"
#include "tools/cli/output_file.h"
#include "tools/cli/terminal_output.h"
#include "tools/cli/tool_options.h"
#include "tools/map/map_findings.h"
#include "tools/map/map_page.h"

#include <cstdio>
#include <functional>
#include <iostream>

namespace velmora {
namespace {

constexpr const char kTool[] = "velmora-map";

// The layout whose bounds the map is held to: "auto" draws what sfdp lays
// out, except that dot alone draws --cluster's boxes.
std::string BoundingLayout(const MapRun& run) {
  // The bounds are needed before the map's size is known, so "auto" is judged here from the
  // options alone.
  if (run.map.layout != "auto") return run.map.layout;
  return run.map.cluster != MapOptions::Cluster::kNone ? "dot" : "sfdp";
}

// Says why the map is not drawn, and what draws it.
void SayTooLarge(const MapRun& run, const MapTooLarge& large, const MapBounds& bounds) {
  // DOT output is not laid out here, so its message leaves out all advice about layouts.
  const bool drawing = run.format != "dot";
  std::cerr << kTool << ": the " << (large.part() ? "part of the map asked for" : "map") << " has "
            << Grouped(large.nodes()) << " nodes";
  // 0 edges means that the nodes alone were refused and the edges were not counted.
  if (large.edges() > 0) std::cerr << " and " << Grouped(large.edges()) << " edges";
  // The exception is thrown when at least one bound is passed, so at least one option is named.
  // 25,000 nodes against a bound of 20,000, with edges uncounted, names only --max-nodes.
  const bool nodes_over = large.nodes() > bounds.nodes;
  const bool edges_over = large.edges() > bounds.edges;
  std::cerr << ", more than ";
  if (nodes_over) std::cerr << "--max-nodes " << Grouped(bounds.nodes);
  if (nodes_over && edges_over) std::cerr << " and ";
  if (edges_over) std::cerr << "--max-edges " << Grouped(bounds.edges);
  std::cerr << (nodes_over && edges_over ? " allow" : " allows")
            << (drawing ? " (what " + BoundingLayout(run) + " lays out in seconds)" : "") << "; draw it in parts";
  if (large.part()) {
    std::cerr << " with a smaller --depth";
  } else {
    std::cerr << " with --from ID --depth N (the moves within N links of ID)";
  }
  // sfdp is offered only where it would help: no boxes asked for, and a map within its default
  // bounds. A drawing of 1,200 nodes and 3,000 edges is over dot's 500 and 1,500 but fits sfdp's
  // 2,000 and 20,000.
  const MapBounds sfdp = DefaultBounds(run.format, "sfdp");
  if (drawing && BoundingLayout(run) != "sfdp" && run.map.cluster == MapOptions::Cluster::kNone &&
      large.nodes() <= sfdp.nodes && large.edges() <= sfdp.edges) {
    std::cerr << ", lay it out with --layout sfdp";
  }
  std::cerr << ", or raise the bounds\n";
}

// What is laid out, for the tool's words about it.
struct Drawing {
  std::size_t nodes = 0, edges = 0;
  std::string layout;
};

void SayProgress(const Drawing& drawing, const MapRun& run, const char* phase, long seconds) {
  ShowProgress(std::string(kTool) + ": " + phase + " " + Grouped(drawing.nodes) + " nodes and " +
               Grouped(drawing.edges) + " edges with " + drawing.layout + ": " + std::to_string(seconds) +
               " s (at most " + std::to_string(run.time_limit.count()) + ")");
}

// Says which layout "auto" chose, and why.
void SayLayout(const MapRun& run, const Drawing& drawing, const Rendered& rendered) {
  std::cerr << kTool << ": " << Grouped(drawing.nodes) << (drawing.nodes == 1 ? " node and " : " nodes and ")
            << Grouped(drawing.edges) << (drawing.edges == 1 ? " edge" : " edges") << ": laid out with "
            << drawing.layout;
  // Ranks and spreading are told only for the other layouts, so the sfdp message ends here.
  if (drawing.layout == "sfdp") {
    std::cerr << ", by forces, since dot takes minutes past " << kDotMostNodes << " nodes or " << kDotMostEdges
              << " edges (--layout dot asks for it)\n";
    return;
  }
  std::cerr << (rendered.rankdir == "TB" ? ", ranks from top to bottom" : ", ranks from left to right");
  if (rendered.spread) std::cerr << ", spread to a screen's proportions";
  std::cerr << (run.map.cluster != MapOptions::Cluster::kNone ? ", for --cluster's boxes" : "")
            << " (--layout sfdp asks for forces)\n";
}

// Runs `lay_out` on a job for `fd`, its progress shown on a terminal; says
// what failed, and which layout "auto" chose.
bool LayOut(const MapRun& run, const Drawing& drawing, int fd, const std::string& name,
            const std::function<Rendered(const RenderJob&)>& lay_out) {
  RenderJob job;
  job.layout = drawing.layout;
  job.format = run.format;
  job.fd = fd;
  job.time_limit = run.time_limit;
  // Set by the callback once a progress line is on the terminal; each way out below ends that line
  // before it prints anything else.
  bool shown = false;
  if (run.progress) {
    job.progress = [&](const char* phase, long seconds) {
      SayProgress(drawing, run, phase, seconds);
      shown = true;
    };
  }
  Rendered rendered;
  try {
    rendered = lay_out(job);
  } catch (const MapWriteError& e) {
    if (shown) EndProgress();
    SayWriteError(kTool, e.error(), name);
    return false;
  } catch (const MapError& e) {
    if (shown) EndProgress();
    std::cerr << kTool << ": " << e.what() << "; no " << (run.format == "html" ? "page" : "drawing")
              << " was written\n";
    // A timeout is known only by the option's name in the message, so an error reworded without
    // "--time-limit" would lose this advice.
    if (std::string_view(e.what()).find("--time-limit") != std::string_view::npos) {
      std::cerr << kTool << ": draw it in parts with --from ID --depth N"
                << (drawing.layout == "sfdp" ? "" : ", or lay it out with --layout sfdp") << '\n';
    }
    return false;
  }
  if (shown) EndProgress();
  // With a layout named by the user there was no choice to explain.
  if (run.map.layout == "auto") SayLayout(run, drawing, rendered);
  return true;
}

// Writes or renders the map to `fd`; says what failed.
bool WriteMap(const MapRun& run, const StoryMap& map, int fd, const std::string& name) {
  if (run.format == "dot") {
    FdOutput out(fd);
    // Flush belongs to the test, since a write error may come up only when the last bytes go out.
    if (map.WriteDot(out) && out.Flush()) return true;
    // Without -o the output is standard output, which is passed on as an empty name.
    SayWriteError(kTool, out.error(), run.output ? name : std::string());
    return false;
  }
  return LayOut(run, {map.nodes(), map.edges(), map.layout()}, fd, name,
                [&](const RenderJob& job) { return map.Render(job); });
}

// Lays the map's page out and writes it to `fd`; says what failed.
bool WritePage(const MapRun& run, const MapPlan& plan, const Analysis& analysis, int fd, const std::string& name) {
  // The page keeps references to the plan and the findings, so both must live until it is written.
  const MapFindings findings = PlaceFindings(analysis, plan);
  MapPage page(plan, findings);
  // The layout has to succeed before Write, which puts out the page as laid out.
  if (!LayOut(run, {plan.nodes(), plan.edges(), page.layout()}, fd, name,
              [&](const RenderJob& job) { return page.LayOut(job); })) {
    return false;
  }
  FdOutput out(fd);
  if (page.Write(out) && out.Flush()) return true;
  SayWriteError(kTool, out.error(), name);
  return false;
}

}  // namespace

// The order of the tests matters. The dot format takes its own bounds whatever the layout, and
// html laid out by dot falls through to dot's 500 nodes and 1,500 edges. The last line serves
// drawings by any other layout.
MapBounds DefaultBounds(const std::string& format, const std::string& layout) {
  if (format == "dot") return {50'000, 500'000};
  if (format == "html" && layout != "dot") return {20'000, 200'000};
  if (layout == "dot") return {500, 1'500};
  return {2'000, 20'000};
}

int RunMap(const MapRun& run) {
  if (run.output && run.output->empty()) {
    std::cerr << kTool << ": -o needs a file name\n";
    return kExitCannot;
  }
  const DiskStory disk(run.folder);
  MemoryStory story(disk);
  // Without a readable move table there is nothing to map, so this ends the run before an output
  // file is made.
  if (story.table_error()) {
    std::cerr << kTool << ": " << kMoveTablePath << ": " << ErrorText(*story.table_error()) << '\n';
    return kExitCannot;
  }
  // Made before any other work is done, so that an -o that cannot be written
  // is said at once; a detail text may lie outside text/, where the reader
  // still reads it.
  std::optional<ReplacingFile> file;
  if (run.output) {
    file.emplace(*run.output, StoryOutputRules(disk, &story.table()));
    if (file->fd() < 0) {
      file->Say(kTool);
      return kExitCannot;
    }
  }
  // A bound of 0 means that none was asked for, and each is filled in separately: html with "auto"
  // and no boxes gets 20,000 nodes and 200,000 edges, and --max-nodes 500 replaces only the first.
  const MapBounds defaults = DefaultBounds(run.format, BoundingLayout(run));
  MapOptions options = run.map;
  const MapBounds bounds{options.max_nodes > 0 ? options.max_nodes : defaults.nodes,
                         options.max_edges > 0 ? options.max_edges : defaults.edges};
  // The resolved bounds go back into the options, so the plan refuses by the same numbers that
  // SayTooLarge prints.
  options.max_nodes = bounds.nodes;
  options.max_edges = bounds.edges;
  try {
    // Refused before the exploration, which takes longer than counting.
    if (!options.from && story.table().move_count() > bounds.nodes)
      throw MapTooLarge(story.table().move_count(), 0, false);
    // The map marks what velmora-check finds: the one analysis of the story
    // gives it, and the exploration with it.
    AnalysisOptions asked;
    asked.explore = run.explored;
    asked.exploration = run.exploration;
    const Analysis analysis = AnalyseStory(story, asked);
    const ExploreResult* result = analysis.explored();
    // An exploration that stopped early still gives a map, but its grey marks are not final, hence
    // the warning.
    if (result != nullptr && result->stopped) {
      std::cerr << kTool << ": the " << StopText(*result) << ": what is grey may yet be reached\n";
    }
    if (run.format == "html") {
      const MapPlan plan(analysis, options);
      // The html format must come with an output name: `file` and run.output are used here without
      // a test.
      if (!WritePage(run, plan, analysis, file->fd(), *run.output)) return kExitCannot;
    } else {
      const StoryMap map(analysis, options);
      // Descriptor 1 is standard output, used when no -o was given.
      if (!WriteMap(run, map, file ? file->fd() : 1, run.output.value_or(""))) return kExitCannot;
    }
  } catch (const MapTooLarge& large) {
    // MapTooLarge is a MapError, so its handler must stay first, or the general one would take it
    // and lose the counts and the advice.
    SayTooLarge(run, large, bounds);
    return kExitCannot;
  } catch (const MapError& e) {
    std::cerr << kTool << ": " << e.what() << '\n';
    return kExitCannot;
  }
  // Each failure above returns before this point, so only complete output is committed.
  if (file && !file->Commit()) {
    file->Say(kTool);
    return kExitCannot;
  }
  if (!file) {
    // Some write errors are reported only when a descriptor is closed, so standard output is
    // closed here and a failure still changes the exit code.
    if (const int error = CloseFile(1); error != 0) {
      SayWriteError(kTool, error);
      return kExitCannot;
    }
  }
  return kExitClean;
}

}  // namespace velmora
