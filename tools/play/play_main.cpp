// velmora-play: the reader without a window.
#include "display/visible_text.h"
#include "tools/cli/tool_options.h"
#include "tools/cli/file_system.h"
#include "tools/play/expect.h"
#include "tools/play/play_run.h"
#include "tools/play/session.h"
#include "tools/play/start_state.h"

#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

using namespace velmora;

// Has to agree with the option lists in Play: a flag without a value goes in the first list there,
// one with a value in the second. -C is in neither; Play gets it from options.folder().
constexpr const char kUsage[] =
    "usage: velmora-play [-C DIR] [--from MOVE] [--events KEYS] [--json | --raw] [--strict] [--record NAME]\n"
    "       velmora-play [-C DIR] [--from MOVE] [--events KEYS] [--strict] --expect GOLDEN.jsonl [--update] < CHOICES\n"
    "       velmora-play [-C DIR] [--from MOVE] [--events KEYS] [--strict] --expect FOLDER [--update]\n"
    "Runs the reader's start-up and choices without a window, in the working folder DIR\n"
    "(the current one by default). Each line of standard input is one choice: a position\n"
    "of the list, from 1, or '=NAME' for the item whose name reads NAME (the first such\n"
    "item when two have that name; the rest of the line is the name, blanks and all).\n"
    "Blank lines and lines that begin with '#' are skipped, and a position may be followed\n"
    "by blanks and a '#' comment. The end of input ends the run.\n"
    "  --from MOVE       start at move MOVE instead of start-up's \"000\", as a reader who came\n"
    "                    to it would see it; a move no record has cannot be started at\n"
    "  --events KEYS     with the events KEYS ended at the start: a comma-separated list of\n"
    "                    keys, the three characters an entry's event code begins with\n"
    "                    (--events 001,007); the transcript's first record says where it\n"
    "                    started, and --expect replays a saved run from its own start unless\n"
    "                    --from or --events is given\n"
    "  --json            one JSON object per line: screen, message and error records, each\n"
    "                    with its step (0 for start-up), input, picked name and move\n"
    "  --raw             write the story's bytes unchanged instead of decoding them to UTF-8\n"
    "  --strict          a line that names no item of the list, or an error box, fails the run\n"
    "  --expect FILE     write nothing, but hold the run against a saved --json transcript and\n"
    "                    say where it first differs\n"
    "  --expect FOLDER   the same for every NAME.choices in FOLDER against its NAME.jsonl;\n"
    "                    prints 'N passed, M failed'\n"
    "  --update          with --expect, rewrite the transcripts that differ\n"
    "  --record NAME     also save the choices as NAME.choices and the --json transcript as\n"
    "                    NAME.jsonl when the input ends, for --expect to replay later\n"
    "Exit status: 0 the run went through (the story's own errors are part of its\n"
    "transcript); 1 it differed from --expect, or --strict found a line that named no item\n"
    "or an error box; 2 it could not run: bad options, no working folder, input or a saved\n"
    "transcript that cannot be read, or output that cannot be written.\n";

// Options that do not go together or want a value, or nothing.
const char* Conflict(const ToolOptions& options) {
  const auto expect = options.value("--expect");
  const auto record = options.value("--record");
  // Empty values are refused before combinations are looked at, so an empty --expect given with
  // --json is told about the missing file.
  if (expect && expect->empty()) return "--expect needs a file or a folder";
  if (record && record->empty()) return "--record needs a name";
  if (options.has("--update") && !expect) return "--update needs --expect";
  if (expect && (options.has("--json") || options.has("--raw") || record)) {
    return "--expect writes no transcript: --json, --raw and --record do not go with it";
  }
  // Finds both only when --expect is absent, as the test above catches them otherwise.
  if (options.has("--json") && options.has("--raw")) return "--json and --raw do not go together";
  return nullptr;
}

// Settles the options step by step, each failed check returning kExitCannot before anything is
// played, then hands the settings to RunSession or RunExpect.
int Play(int argc, char** argv) {
  ReserveStandardStreams();
  ReportFileSizeLimit();
  // Has to precede any use of the standard streams: once they have been used, its effect is
  // implementation-defined.
  std::ios::sync_with_stdio(false);
  const ToolOptions options(argc, argv, {"--help", "--json", "--raw", "--strict", "--update"},
                            {"--expect", "--record", "--from", "--events"});
  // A status from here ends the run before the combinations, the folder or the start are checked.
  if (const auto status = EarlyExit(kPlayTool, options, kUsage)) return *status;
  const auto expect = options.value("--expect");
  auto record = options.value("--record");
  if (const char* conflict = Conflict(options)) {
    std::cerr << kPlayTool << ": " << conflict << '\n';
    return kExitCannot;
  }
  if (!UsableFolder(kPlayTool, options.folder())) return kExitCannot;
  PlaySettings settings;
  const auto from = options.value("--from");
  const auto events = options.value("--events");
  // Either option alone sets a full start: --events 001 by itself starts at kFirstMove with that
  // key ended, and --from by itself passes no keys. With neither, settings.start stays empty,
  // which --expect needs in order to take the start saved in the transcript; a default filled in
  // here would override it.
  if (from || events) {
    StartStateReading start =
        ReadStartState(from ? *from : std::string(kFirstMove), SplitKeys(events ? *events : std::string()));
    if (!start.error.empty()) {
      std::cerr << TerminalSafe(std::string(kPlayTool) + ": " + start.error) << '\n';
      return kExitCannot;
    }
    settings.start = std::move(start.state);
  }
  settings.folder = options.folder();
  settings.strict = options.has("--strict");
  // Conflict has ruled out --json with --raw, so their order here does not matter; under --expect
  // the format stays kPlain.
  settings.format = options.has("--json")  ? PlayFormat::kJson
                    : options.has("--raw") ? PlayFormat::kRaw
                                           : PlayFormat::kPlain;
  if (record) {
    for (const char* suffix : {".jsonl", ".choices"}) {
      // Lets a saved file's name be given for NAME: run1.jsonl becomes run1. Each suffix is cut at
      // most once and in this order, so a.choices.jsonl becomes a, while a.jsonl.choices becomes
      // a.jsonl.
      if (record->ends_with(suffix)) record->resize(record->size() - std::strlen(suffix));
    }
    // NAME.choices and NAME.jsonl, never the hidden files .choices and .jsonl.
    if (record->empty() || record->back() == '/' || record->ends_with("/.") || *record == ".") {
      // Cutting a suffix can leave no usable name, which Conflict ran too early to see: '.jsonl'
      // becomes empty and 'saves/.choices' becomes 'saves/'. The message quotes the option as it
      // was typed, since record may have been shortened by now.
      std::cerr << TerminalSafe(std::string(kPlayTool) + ": --record " + PictureControls(*options.value("--record")) +
                                ": names no NAME to save as NAME.choices and NAME.jsonl")
                << '\n';
      return kExitCannot;
    }
  }
  if (!expect) return RunSession(settings, record);
  return RunExpect(settings, *expect, options.has("--update"));
}

}  // namespace

int main(int argc, char** argv) {
  // Play has no handler of its own, so an exception it lets through reaches RunReporting, whose
  // result becomes the process's exit status.
  return velmora::RunReporting(kPlayTool, [&] { return Play(argc, argv); });
}
