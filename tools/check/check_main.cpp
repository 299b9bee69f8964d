// velmora-check: finds what a story's files do wrong to the reader.
#include "tools/authoring/tool_options.h"
#include "tools/check/check_run.h"

#include <unistd.h>
#include <iostream>

namespace {

constexpr const char kUsage[] =
    "usage: velmora-check [-C DIR] [--json] [--no-explore] [--max-states N] [--fail-on-incomplete]\n"
    "Checks the story that the reader finds from the working folder DIR (the current one\n"
    "by default): its files, its records, and every state a reader can reach from start-up.\n"
    "  --json          one JSON object with the findings and the summary\n"
    "  --no-explore    only the checks that need no playing\n"
    "  --max-states N  explore at most N states (default 100000: a few seconds and some\n"
    "                  30 MB on a desktop; each 100000 more cost about as much time again\n"
    "                  and 8 MB). When the bound stops the exploration, what it says about\n"
    "                  reachability holds for the states explored only, and says so.\n"
    "  --fail-on-incomplete  exit 1 when the bound stopped the exploration\n"
    "Exit status: 0 no errors (warnings and notes allowed), 1 errors found (or, with\n"
    "--fail-on-incomplete, an exploration cut short), 2 could not run.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  std::ios::sync_with_stdio(false);
  const ToolOptions options(argc, argv, {"--help", "--json", "--no-explore", "--fail-on-incomplete"}, {"--max-states"});
  if (const auto status = EarlyExit("velmora-check", options, kUsage)) return *status;
  CheckRun run;
  run.folder = options.folder();
  run.json = options.has("--json");
  run.explore = !options.has("--no-explore");
  run.fail_on_incomplete = options.has("--fail-on-incomplete");
  run.exploration.folder = options.folder();
  run.exploration.progress = ::isatty(2) != 0;
  if (!ReadMaxStates("velmora-check", options, run.exploration.max_states)) return kExitCannot;
  if (!UsableFolder("velmora-check", options.folder())) return kExitCannot;
  return RunCheck(run, std::cout);
}
