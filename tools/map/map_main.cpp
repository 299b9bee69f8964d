// velmora-map: the story as a Graphviz graph.
#include "tools/cli/tool_options.h"
#include "tools/cli/file_system.h"
#include "tools/map/map_run.h"

#include <iostream>

namespace {

constexpr const char kTool[] = "velmora-map";

// The sign before 001 is spelled as three UTF-8 bytes, and the literal is broken right after them:
// a hex escape takes in every hex digit that follows, so joined to 001 the last byte would be read
// as one number too large for a char.
constexpr const char kUsage[] =
    "usage: velmora-map [-C DIR] [--explored [--explore-time S] [--explore-memory MB]]\n"
    "                   [--format dot|svg|png|html -o FILE]\n"
    "                   [--from ID [--depth N]] [--cluster prefix|chapter] [--layout auto|dot|sfdp]\n"
    "                   [--max-nodes N] [--max-edges N] [--time-limit SECONDS]\n"
    "Draws the story that the reader finds from the working folder DIR (the current one by\n"
    "default): a node per move with the first line of its text, an edge per entry. The\n"
    "drawing has a legend. The first move has a blue border and endings a double one;\n"
    "moves from which no ending can be reached are filled, moves no link reaches are red and\n"
    "dashed, targets with no record are red octagons. An entry that records an event is\n"
    "marked with it (name \xe2\x8a\x95"
    "001), the target it takes once its event has ended is a dashed\n"
    "edge 'after 001', and the ghost entries of a record with no 'mend' are one dotted edge.\n"
    "In SVG, every node and edge has a tooltip with its place in mo_000.txt and, for a node,\n"
    "the first lines of its text. DOT goes to standard output unless -o says otherwise; svg,\n"
    "png and html need -o. FILE is written only once whole.\n"
    "--format html writes one page that needs nothing else, not even a network: the whole map\n"
    "laid out once, to pan and zoom, search by id or text, and click: a move shows its text,\n"
    "its entries, what leads to it and the moves within the page's depth, with its place in\n"
    "mo_000.txt, and velmora-check's findings are marked on their moves.\n"
    "  --explored       grey what no reader can reach, by playing every choice (and on the page,\n"
    "                   mark what that finds too)\n"
    "  --explore-time S, --explore-memory MB  that exploration's budget (defaults: 10 s and\n"
    "                   1024 MB, velmora-check's: every state of a story of some 30 million)\n"
    "  --from ID        draw only the moves within --depth links of move ID, either way\n"
    "  --depth N        how far from ID (default 2)\n"
    "  --cluster prefix box the moves whose ids differ only in their last digits (a1, a2; for\n"
    "                   ids of digits alone, in their last two: 100 to 199)\n"
    "  --cluster chapter  box the moves from which the same endings can be reached (with\n"
    "                   --explored, the endings a reader reaches)\n"
    "                   (boxes are dot's: with them, auto lays out with dot)\n"
    "  --layout auto    the default: dot for a map of at most 80 nodes and 160 edges, turned\n"
    "                   top to bottom or spread when that comes nearer a screen's proportions,\n"
    "                   and sfdp for any larger; says which it chose\n"
    "  --layout dot     ranks; sfdp: forces, for large maps\n"
    "  --max-nodes N, --max-edges N  refuse a larger map (defaults: 2000 and 20000 for auto and\n"
    "                   sfdp, 500 and 1500 for dot, 20000 and 200000 for a page, 50000 and\n"
    "                   500000 for DOT alone)\n"
    "  --time-limit S   stop a layout that takes longer (default 60)\n"
    "Exit status: 0 the map was written; 2 it was not: bad options, no working folder, a move\n"
    "table that cannot be read, a map over the bounds or the time limit, or output that cannot\n"
    "be written. (velmora-check finds the story's errors.)\n";

// Fills a MapRun in stages: take the option values, refuse combinations that cannot work, parse
// the numbers, look at the folder, then hand over to RunMap. Each refusal returns kExitCannot
// before RunMap is called, so a bad command line starts no drawing.
int Map(int argc, char** argv) {
  using namespace velmora;
  ReserveStandardStreams();
  ReportFileSizeLimit();
  // From here on C++ streams and C stdio no longer keep a common order, so output mixed from both
  // on one descriptor may come out rearranged.
  std::ios::sync_with_stdio(false);
  // The first list is of switches that stand alone, the second of options that take a value; a new
  // option has to be added to the list that fits how it is read below.
  const ToolOptions options(argc, argv, {"--help", "--explored"},
                            {"--format", "-o", "--explore-time", "--explore-memory", "--from", "--depth", "--cluster", "--layout",
                             "--max-nodes", "--max-edges", "--time-limit"});
  // A status here ends the run at once and becomes its exit status; an empty optional lets it go
  // on.
  if (const auto status = EarlyExit(kTool, options, kUsage)) return *status;
  MapRun run;
  run.folder = options.folder();
  run.format = options.value("--format").value_or("dot");
  run.output = options.value("-o");
  run.explored = options.has("--explored");
  run.exploration.folder = options.folder();
  run.map.from = options.value("--from");
  run.map.layout = options.value("--layout").value_or("auto");
  run.progress = IsTerminal(2);
  const std::string cluster = options.value("--cluster").value_or("");
  // Stays null while the options agree. Each check below may replace the message, so a single one
  // is printed, that of the last check to fail.
  const char* wrong = nullptr;
  if (run.format != "dot" && run.format != "svg" && run.format != "png" && run.format != "html") {
    wrong = "--format is dot, svg, png or html";
  }
  if (run.format != "dot" && !run.output) wrong = "--format svg, png and html need -o FILE";
  if (run.map.layout != "auto" && run.map.layout != "dot" && run.map.layout != "sfdp") {
    wrong = "--layout is auto, dot or sfdp";
  }
  if (!cluster.empty() && cluster != "prefix" && cluster != "chapter") wrong = "--cluster is prefix or chapter";
  // This refuses sfdp when asked for by name; auto passes, since the layout is not chosen yet at
  // this point.
  if (!cluster.empty() && run.map.layout == "sfdp") wrong = "--cluster needs --layout dot: sfdp draws no boxes";
  if (options.value("--depth") && !run.map.from) wrong = "--depth needs --from";
  if (wrong != nullptr) {
    std::cerr << kTool << ": " << wrong << '\n';
    return kExitCannot;
  }
  // Other names were refused above, so the last branch means that cluster is empty.
  run.map.cluster = cluster == "prefix"    ? MapOptions::Cluster::kPrefix
                    : cluster == "chapter" ? MapOptions::Cluster::kChapter
                                           : MapOptions::Cluster::kNone;
  // Starts from the limit MapRun already holds, so that one stands unless the option changes it.
  std::size_t seconds = static_cast<std::size_t>(run.time_limit.count());
  // The chain stops at the first reader to return false, leaving the numbers after it unread.
  if (!ReadExploreBudget(kTool, options, run.exploration.budget.time, run.exploration.budget.memory) ||
      !ReadCount(kTool, options, "--depth", run.map.depth) ||
      !ReadCount(kTool, options, "--max-nodes", run.map.max_nodes) ||
      !ReadCount(kTool, options, "--max-edges", run.map.max_edges) ||
      !ReadCount(kTool, options, "--time-limit", seconds)) {
    return kExitCannot;
  }
  // Capped before the conversion, since a count too large for long long would otherwise come out
  // negative. Asking for 5000000 gives 1000000 seconds, about eleven and a half days.
  run.time_limit = std::chrono::seconds(static_cast<long long>(std::min<std::size_t>(seconds, 1'000'000)));
  if (!UsableFolder(kTool, options.folder())) return kExitCannot;
  return RunMap(run);
}

}  // namespace

// Map runs inside RunReporting, so whatever it throws reaches that wrapper before it could leave
// main.
int main(int argc, char** argv) {
  return velmora::RunReporting(kTool, [&] { return Map(argc, argv); });
}
