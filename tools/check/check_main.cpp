// velmora-check: finds what a story's files do wrong to the reader.
#include "tools/check/check_run.h"
#include "tools/cli/fd_output.h"
#include "tools/cli/file_system.h"
#include "tools/cli/terminal_output.h"
#include "tools/cli/tool_options.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace {

// The prefix of messages to standard error, also handed to the helpers that read counts, close the
// output and run Check.
constexpr const char kTool[] = "velmora-check";

// The option names are repeated by hand in the two lists given to ToolOptions in Check and in the
// lookups after them, so a new option has to be added in each of these places.
constexpr const char kUsage[] =
    "usage: velmora-check [-C DIR] [--format plain|json|sarif] [--json] [--no-explore]\n"
    "                     [--explore-time S] [--explore-memory MB] [--threads N]\n"
    "                     [--fail-on-incomplete] [--werror]\n"
    "                     [--min-severity note|warning|error] [--paths reader|cwd]\n"
    "                     [--save-repros FOLDER] [--verbose] [--version]\n"
    "Checks the story that the reader finds from the working folder DIR (the current one\n"
    "by default): its files, its records, and every state a reader can reach from start-up.\n"
    "Each finding is FILE:LINE:COLUMN: severity: text [field N] [check], the column counted\n"
    "from 1 in characters (Unicode code points) of the line as decoded from CP932; a finding\n"
    "about a whole file is at 1:1. A finding a reader can reach comes with the shortest line\n"
    "that shows it in velmora-play: from the state it happens in (--from MOVE --events KEYS)\n"
    "when the player can start in that very state, else from the nearest one on the way.\n"
    "  --format F      plain (the default), json (one object, --json for short) or sarif\n"
    "                  (SARIF 2.1.0)\n"
    "  --no-explore    only the checks that need no playing\n"
    "  --explore-time S      explore for at most S seconds (default 10)\n"
    "  --explore-memory MB   explore in at most MB mebibytes (default 1024). By default a\n"
    "                  desktop sees every state of a story of some 30 million states (a\n"
    "                  book of 5,000 sections linked all over that tests ten events has 4\n"
    "                  million). When the budget stops the exploration, what it says about\n"
    "                  reachability holds for the states explored only, and says so.\n"
    "  --threads N     explore on N threads (default: one per core); what is found is the\n"
    "                  same on any number\n"
    "  --fail-on-incomplete  exit 1 when the budget stopped the exploration\n"
    "  --werror        warnings count as errors\n"
    "  --verbose       list every finding that follows from another one (a choice that\n"
    "                  changes nothing because its target has no record, the moves behind\n"
    "                  it that can never be shown, ...), not only their count under it,\n"
    "                  and every finding of a check past its first 1000, which are\n"
    "                  otherwise counted in one line (--json always lists them all), and\n"
    "                  under each reproduction that starts in a state the whole way from\n"
    "                  start-up (--json gives it as \"choices\")\n"
    "  --min-severity S  leave out findings below S\n"
    "  --paths P       file names as the reader names them, relative to DIR (reader, the\n"
    "                  default), or relative to where this command was run (cwd)\n"
    "  --save-repros FOLDER  write each reproduction into FOLDER as a file of choices,\n"
    "                  one position per line from start-up, that velmora-play reads on its\n"
    "                  input\n"
    "  --version       the program's version\n"
    "Exit status: 0 no errors (warnings and notes allowed), 1 errors found (or, with\n"
    "--fail-on-incomplete, an exploration cut short), 2 could not run.\n";

// Turns the command line into a CheckRun, has RunCheck write the report, and gives the exit
// status. A bad option or folder ends it with kExitCannot before RunCheck starts. Those returns
// skip close, as nothing has been written to out by then; once something has been, a path must go
// through close or a failed write would go unnoticed.
int Check(int argc, char** argv) {
  using namespace velmora;
  ReserveStandardStreams();
  ReportFileSizeLimit();
  // Has to precede output through the standard streams, as its effect is implementation-defined
  // afterwards. The report itself does not use std::cout: it goes through FdOutput on descriptor
  // 1.
  std::ios::sync_with_stdio(false);
  // The first list holds the options that stand alone, read with has; the second those that take a
  // value, read with value or by the budget and count readers.
  const ToolOptions options(
      argc, argv, {"--help", "--json", "--no-explore", "--fail-on-incomplete", "--werror", "--version", "--verbose"},
      {"--explore-time", "--explore-memory", "--threads", "--format", "--min-severity", "--paths", "--save-repros"});
  if (const auto status = EarlyExit("velmora-check", options, kUsage)) return *status;
  // Every byte of the report, and its close, is checked: a report cut short
  // must not pass. The plain listing is for a terminal, and goes through its
  // guard; JSON and SARIF escape what they must themselves.
  FdOutput buffer(1);
  TerminalSafeOutput guarded(buffer);
  // Text passes from out to guarded to buffer to descriptor 1. They are declared in that order
  // reversed, so each is destroyed before the one it writes into.
  std::ostream out(&guarded);
  // Flushes out first, so that text still held above buffer reaches it before the descriptor is
  // closed. False means that the output is not whole, and callers then give kExitCannot.
  const auto close = [&] {
    out.flush();
    return CloseStandardOutput(kTool, buffer);
  };
  // Answered only after the output is set up, so that a version line that could not be written
  // also ends in kExitCannot.
  if (options.has("--version")) {
    out << "velmora-check " << VELMORA_VERSION << '\n';
    return close() ? kExitClean : kExitCannot;
  }
  CheckRun run;
  // The same folder goes into run, run.exploration and run.report, which are used apart from each
  // other; set all three or the parts of a run would disagree on where the story is.
  run.folder = options.folder();
  run.explore = !options.has("--no-explore");
  run.fail_on_incomplete = options.has("--fail-on-incomplete");
  run.verbose = options.has("--verbose");
  run.exploration.folder = options.folder();
  // Progress is asked for only when standard error is a terminal, which keeps it out of redirected
  // logs.
  run.exploration.progress = IsTerminal(2);
  run.report.folder = options.folder();
  run.report.version = VELMORA_VERSION;
  run.report.werror = options.has("--werror");
  const auto save_repros = options.value("--save-repros");
  // An empty name is refused here because RunCheck takes an empty save_repros to mean that the
  // option was not given, and would save nothing without a word.
  if (save_repros && save_repros->empty()) {
    std::cerr << kTool << ": --save-repros needs a folder\n";
    return kExitCannot;
  }
  run.save_repros = save_repros.value_or("");
  run.player = ToolCommand("velmora-play");
  const auto cannot = [](const std::string& why) {
    std::cerr << "velmora-check: " << why << '\n';
    return kExitCannot;
  };
  // --format wins over --json: "--json" alone gives json, "--format sarif --json" gives sarif, and
  // neither gives plain.
  const std::string format = options.value("--format").value_or(options.has("--json") ? "json" : "plain");
  if (format == "json") {
    run.report.format = ReportFormat::kJson;
  } else if (format == "sarif") {
    run.report.format = ReportFormat::kSarif;
  } else if (format != "plain") {
    return cannot("--format is plain, json or sarif");
  }
  // Takes the terminal guard out of the path for JSON and SARIF. This has to happen before the
  // first byte of the report, or text could be left behind in guarded.
  if (run.report.format != ReportFormat::kPlain) out.rdbuf(&buffer);
  // "note" needs no branch of its own, as min_severity starts at kNote; it is named only so that
  // the last test can refuse unknown words.
  const std::string severity = options.value("--min-severity").value_or("note");
  if (severity == "warning") {
    run.report.min_severity = Severity::kWarning;
  } else if (severity == "error") {
    run.report.min_severity = Severity::kError;
  } else if (severity != "note") {
    return cannot("--min-severity is note, warning or error");
  }
  const std::string paths = options.value("--paths").value_or("reader");
  if (paths != "reader" && paths != "cwd") return cannot("--paths is reader or cwd");
  run.report.cwd_paths = paths == "cwd";
  std::size_t threads = 0;
  // If the budget cannot be read, --threads is not looked at, so the run stops at the first of the
  // two that fails.
  if (!ReadExploreBudget(kTool, options, run.exploration.budget.time, run.exploration.budget.memory) ||
      !ReadCount(kTool, options, "--threads", threads)) {
    return kExitCannot;
  }
  // The limit is applied before the cast. With a 64-bit size_t and a 32-bit unsigned, 4294967297
  // becomes 4096, where casting first would wrap it to 1.
  run.exploration.threads = static_cast<unsigned>(std::min<std::size_t>(threads, 4096));
  if (!UsableFolder("velmora-check", options.folder())) return kExitCannot;
  int status = kExitCannot;
  try {
    status = RunCheck(run, out);
  } catch (...) {
    // The report so far still goes out before the failure is said.
    close();
    // The result of close is dropped, since the exception already decides the outcome; it goes on
    // to RunReporting in main.
    throw;
  }
  // Even a story without errors ends in kExitCannot when its report could not be written out
  // whole, so a script cannot take a truncated report for a pass.
  return close() ? status : kExitCannot;
}

}  // namespace

// Check lets exceptions from RunCheck through, so it has to run inside RunReporting.
int main(int argc, char** argv) {
  return velmora::RunReporting(kTool, [&] { return Check(argc, argv); });
}
