// velmora-publish: a story as one HTML file that plays in any browser.
#include "tools/cli/tool_options.h"
#include "tools/publish/publish.h"

#include <iostream>

namespace {

// Handed to EarlyExit and printed again when -o is absent, so a change to the options parsed in
// Publish needs a matching change here.
constexpr const char kUsage[] =
    "usage: velmora-publish [-C DIR] -o FILE.html [--force] [--no-explore] [--verbose] [--runtime DIR]\n"
    "Packs the story that the reader finds from the working folder DIR (the current one by\n"
    "default) with the reader's engine, built as WebAssembly, into one HTML file that plays in\n"
    "any current browser, from a file or a web server, and makes no network request.\n"
    "It packs the move table and exactly the detail texts that its records name, reached or not,\n"
    "and nothing else: other files under the story's text/ folder are left out, and a file whose\n"
    "links lead outside that folder is never packed (an error: the page shows access denied there,\n"
    "even with --force). velmora-check's findings are shown first.\n"
    "  -o FILE.html    the page to write (replaced whole, or left as it was)\n"
    "  --force         write the page even when the story's start-up fails\n"
    "  --no-explore    check only what needs no playing\n"
    "  --verbose       list every file packed and every file left out, and every line of a\n"
    "                  list that is otherwise cut short\n"
    "  --runtime DIR   the page's runtime from DIR instead of the installed one\n"
    "Exit status: 0 written and no errors found; 1 errors found, a file outside the story among\n"
    "them (the page is written unless start-up fails and --force is not given); 2 could not run\n"
    "or write the page.\n";

// Turns the command line into a PublishRun and gives back the exit status. Each check returns
// before RunPublish is called, so a rejected command line never starts the packing.
int Publish(int argc, char** argv) {
  using namespace velmora;
  // Has to precede any stream output to take effect reliably; from here on, C stdio and iostream
  // output may appear out of order.
  std::ios::sync_with_stdio(false);
  const ToolOptions options(argc, argv, {"--help", "--force", "--no-explore", "--verbose"}, {"-o", "--runtime"});
  // Comes before the -o test, so a run that ends here is not asked for an output file.
  if (const auto status = EarlyExit("velmora-publish", options, kUsage)) return *status;
  PublishRun run;
  run.folder = options.folder();
  run.force = options.has("--force");
  // The flag is negative and the field positive: without --no-explore, explore is true.
  run.explore = !options.has("--no-explore");
  run.verbose = options.has("--verbose");
  run.runtime_folder = options.value("--runtime").value_or("");
  // An absent -o and an empty value both end up as an empty string, so the one test below covers
  // both.
  run.output = options.value("-o").value_or("");
  if (run.output.empty()) {
    std::cerr << "velmora-publish: -o FILE.html is needed\n" << kUsage;
    return kExitCannot;
  }
  if (!UsableFolder("velmora-publish", options.folder())) return kExitCannot;
  return RunPublish(run, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  // Option parsing happens inside the callable too, so an exception from it also passes through
  // RunReporting.
  return velmora::RunReporting("velmora-publish", [&] { return Publish(argc, argv); });
}
