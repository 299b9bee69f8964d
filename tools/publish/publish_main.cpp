// velmora-publish: a story as one HTML file that plays in any browser.
#include "tools/cli/tool_options.h"
#include "tools/publish/publish.h"

#include <iostream>

namespace {

constexpr const char kUsage[] =
    "usage: velmora-publish [-C DIR] -o FILE.html [--force] [--no-explore] [--runtime DIR]\n"
    "Packs the story that the reader finds from the working folder DIR (the current one by\n"
    "default) with the reader's engine, built as WebAssembly, into one HTML file that plays in\n"
    "any current browser, from a file or a web server, and makes no network request.\n"
    "velmora-check's findings are shown first.\n"
    "  -o FILE.html    the page to write (replaced whole, or left as it was)\n"
    "  --force         write the page even when the story's start-up fails\n"
    "  --no-explore    check only what needs no playing\n"
    "  --runtime DIR   the page's runtime from DIR instead of the installed one\n"
    "Exit status: 0 written and no errors found; 1 errors found (the page is written unless\n"
    "start-up fails and --force is not given); 2 could not run or write the page.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  std::ios::sync_with_stdio(false);
  const ToolOptions options(argc, argv, {"--help", "--force", "--no-explore"}, {"-o", "--runtime"});
  if (const auto status = EarlyExit("velmora-publish", options, kUsage)) return *status;
  PublishRun run;
  run.folder = options.folder();
  run.force = options.has("--force");
  run.explore = !options.has("--no-explore");
  run.runtime_folder = options.value("--runtime").value_or("");
  run.output = options.value("-o").value_or("");
  if (run.output.empty()) {
    std::cerr << "velmora-publish: -o FILE.html is needed\n" << kUsage;
    return kExitCannot;
  }
  if (!UsableFolder("velmora-publish", options.folder())) return kExitCannot;
  return RunPublish(run, std::cerr);
}
