// velmora-check: finds what a story's files do wrong to the reader.
#include "engine/disk_story.h"
#include "display/display_text.h"
#include "display/error_text.h"
#include "engine/io_error.h"
#include "engine/memory_story.h"
#include "engine/story_files.h"
#include "tools/diagnostics.h"
#include "tools/explorer.h"
#include "tools/static_checker.h"
#include "tools/tool_options.h"
#include "tools/whole_file.h"

#include <nlohmann/json.hpp>

#include <unistd.h>
#include <iostream>
#include <optional>

namespace {

// Runs two passes over one story and gathers what they find in a single Diagnostics. The move
// table is read first. If that works, the static checks run on its bytes and then, unless switched
// off, an exploration runs over a story built on the same bytes. The findings are sorted once both
// passes have added theirs, then written as one JSON object or as plain lines with totals. The
// exit status comes from the number of errors alone.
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
  ExploreOptions explore;
  explore.folder = options.folder();
  // Progress is asked for only when standard error is a terminal, so a run with it sent to a file
  // or pipe does not ask for it.
  explore.progress = ::isatty(2) != 0;
  if (!ReadMaxStates("velmora-check", options, explore.max_states)) return kExitCannot;
  if (!UsableFolder("velmora-check", options.folder())) return kExitCannot;

  DiskStory disk(options.folder());
  Diagnostics found;
  // Declared outside the try because its bytes are used long after the read. It stays empty when
  // the read fails, and both passes are then skipped.
  std::optional<WholeFile> table;
  try {
    table = WholeFile::Read(disk.Resolve(kMoveTablePath));
  } catch (const IoError& e) {
    // An unreadable table is a finding, not a failure to run: the report is still written, with
    // this error in it, and the status is kExitFound. Line and field are 0 because there is no
    // record to point at.
    found.Add(kMoveTablePath, 0, 0, Severity::kError, "missing-table",
              "the move table cannot be read: " + ErrorText(e));
  }
  std::optional<ExploreResult> result;
  if (table) {
    MemoryStory story(disk, table->bytes());
    CheckStatic(table->bytes(), story, &disk, found);
    // Without an exploration the result stays empty, so both outputs leave its figures out instead
    // of showing zeros.
    if (!options.has("--no-explore")) result = Explore(story, explore, &found);
  }
  found.Sort();

  const std::size_t errors = found.count(Severity::kError);
  const std::size_t warnings = found.count(Severity::kWarning);
  const std::size_t notes = found.count(Severity::kNote);
  if (options.has("--json")) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Diagnostic& d : found.all()) {
      nlohmann::ordered_json j = {{"file", d.file},   {"line", d.line},
                                  {"field", d.field}, {"severity", SeverityName(d.severity)},
                                  {"check", d.check}, {"text", d.text}};
      if (!d.repro.empty()) j["repro"] = d.repro;
      list.push_back(std::move(j));
    }
    nlohmann::ordered_json summary = {{"errors", errors}, {"warnings", warnings}, {"notes", notes}};
    if (result) {
      summary["states"] = result->states;
      summary["transitions"] = result->transitions;
      summary["stopped"] = result->stopped;
      summary["moves"] = result->moves;
      summary["moves_reached"] = result->moves_reached.size();
      summary["entries"] = result->entries;
      summary["entries_taken"] = result->entries_taken;
      summary["endings_reached"] = result->endings;
    }
    // Names or texts may hold bytes that are not UTF-8. The replace handler writes U+FFFD for
    // them, where the default one would throw and lose the whole report. An indent of -1 keeps the
    // object on one line.
    std::cout << nlohmann::ordered_json({{"diagnostics", list}, {"summary", summary}})
                     .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
              << '\n';
  } else {
    found.WritePlain(std::cout);
    std::cout << errors << " errors, " << warnings << " warnings, " << notes << " notes\n";
    if (result) {
      std::cout << "explored " << result->states << " states and " << result->transitions << " choices";
      if (result->stopped) std::cout << ", stopped at --max-states " << explore.max_states;
      std::cout << "; moves covered " << result->moves_reached.size() << " of " << result->moves << "; entries covered "
                << result->entries_taken << " of " << result->entries << " (of the moves reached); endings reached "
                << result->endings << '\n';
    }
  }
  std::cout.flush();
  // With 0 errors and 3 warnings this is kExitClean. Whether the exploration stopped early is not
  // looked at here.
  return errors > 0 ? kExitFound : kExitClean;
}
