// velmora-check: finds what a story's files do wrong to the reader.
#include "tools/authoring/tool_options.h"
#include "tools/check/check_run.h"

#include <unistd.h>
#include <iostream>

namespace {

constexpr const char kUsage[] =
    "usage: velmora-check [-C DIR] [--json] [--no-explore] [--max-states N]\n"
    "Checks the story that the reader finds from the working folder DIR (the current one\n"
    "by default): its files, its records, and every state a reader can reach from start-up.\n"
    "  --json          one JSON object with the findings and the summary\n"
    "  --no-explore    only the checks that need no playing\n"
    "  --max-states N  stop exploring after N states (default 1000000)\n"
    "Exit status: 0 no errors (warnings and notes allowed), 1 errors found, 2 could not run.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  std::ios::sync_with_stdio(false);
  const ToolOptions options(argc, argv, {"--help", "--json", "--no-explore"}, {"--max-states"});
  if (const auto status = EarlyExit("velmora-check", options, kUsage)) return *status;
  CheckRun run;
  run.folder = options.folder();
  run.json = options.has("--json");
  run.explore = !options.has("--no-explore");
  run.exploration.folder = options.folder();
  run.exploration.progress = ::isatty(2) != 0;
  if (!ReadMaxStates("velmora-check", options, run.exploration.max_states)) return kExitCannot;
  if (!UsableFolder("velmora-check", options.folder())) return kExitCannot;
  return RunCheck(run, std::cout);
}
