#pragma once

#include "tools/authoring/diagnostics.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace velmora {

class MoveTable;

enum class ReportFormat { kPlain, kJson, kSarif };

// How findings are written out.
struct ReportOptions {
  ReportFormat format = ReportFormat::kPlain;
  // Paths as the reader names them, relative to its working folder; with
  // `cwd_paths`, relative to where the command was run instead (through
  // `folder`, the working folder as the author gave it).
  bool cwd_paths = false;
  std::string folder = ".";
  Severity min_severity = Severity::kNote;  // findings below it are left out
  bool werror = false;                      // warnings count as errors
  std::string tool = "velmora-check";
  std::string version;
};

// A finding as it is written: its severity after --werror, where it is in
// characters, and what it is about.
// Views into the findings and the table, so that a flood of findings costs
// little more than the findings themselves.
struct Located {
  const Diagnostic* finding;
  Severity severity;
  std::string_view path;      // as the options ask, held by the findings
  std::uint32_t line;         // from 1
  std::uint32_t column;       // from 1, in characters of the decoded line
  std::uint32_t end_column;   // just past the field
  std::string_view move_id;   // the bytes of the record's id at the line; empty off the move table
  std::string_view end_move;  // the bytes of the id its reproduction ends on; empty when none
  // The finding this one follows from (its place in the list), or -1 for a cause of its own.
  std::ptrdiff_t cause = -1;
  std::vector<std::size_t> consequences;  // the findings that follow from this one
};

// The findings the options keep, located; `table` gives the move table's
// lines for columns and move ids.
std::vector<Located> Locate(Diagnostics& found, const MoveTable* table, const ReportOptions& options);

// Folds each finding that follows from another under its cause: a choice
// that changes nothing under the target no record has, the errors of a
// record's ghost entries under its missing "mend", what start-up cannot show
// under the start-up's fault (and that under a byte-order mark), a move no
// reader reaches under the slip in the target meant for it, and a move
// reached only from such moves under the same cause. `table` gives the
// links between moves.
void FoldConsequences(std::vector<Located>& found, const MoveTable* table);

// The path of a file as the reader names it, as the options ask it printed.
std::string ShownPath(std::string_view file, const ReportOptions& options);

// A count as people read it: 20,000.
std::string Grouped(std::size_t n);

// One line per finding, FILE:LINE:COLUMN: severity: text [field N] [check],
// control characters escaped, and an indented line with its reproduction
// when it is short enough to read. Past kShownPerCheck findings of one
// check, the rest are counted in one line; `verbose` lists every finding.
inline constexpr std::size_t kShownPerCheck = 1000;
void WritePlain(std::ostream& out, const std::vector<Located>& findings, bool verbose = false);

// One JSON object, on one line: the tool, the findings, then the summary's figures.
void WriteJson(std::ostream& out, const std::vector<Located>& findings, const std::vector<SummaryFigure>& summary,
               const ReportOptions& options);

// A SARIF 2.1.0 log of one run, every check a rule.
void WriteSarif(std::ostream& out, const std::vector<Located>& findings, const std::vector<SummaryFigure>& summary,
                const ReportOptions& options);

// Writes each reproduction as a file of choices, one position per line, in
// `folder`: NNN-check-line.txt. Returns how many, or throws std::runtime_error.
std::size_t SaveReproductions(const std::vector<Located>& findings, const std::string& folder);

// Control characters as \n, \t, \r or \xNN, so that a finding stays on its line.
std::string Escaped(std::string_view utf8);

}  // namespace velmora
