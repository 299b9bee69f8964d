#pragma once

#include "tools/analysis/diagnostics.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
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

// A finding the options keep, and the one it follows from. A run may keep
// tens of millions, so where it is in characters and what it says are worked
// out only when it is written.
struct Located {
  static constexpr std::uint32_t kNoCause = 0xFFFFFFFF;
  std::uint32_t finding;           // its number in the findings
  std::uint32_t cause = kNoCause;  // the place in the list of the finding it follows from
  bool follows() const { return cause != kNoCause; }
};

// Past this many findings of one check, a plain listing counts the rest.
inline constexpr std::size_t kShownPerCheck = 1000;

// The findings of a run as they are written out. `found` and `table` (which
// gives the move table's lines for columns, move ids and the links between
// moves) must outlive it.
class Report {
 public:
  Report(Diagnostics& found, const MoveTable* table, ReportOptions options);

  // Folds each finding that follows from another under its cause: a choice
  // that changes nothing under the target no record has, the errors of a
  // record's ghost entries under its missing "mend", a choice that fails on
  // its event code or on a detail text under that, what start-up cannot show
  // under the start-up's fault (and that under a byte-order mark), a move no
  // reader reaches under the slip in the target meant for it or under its
  // own text that the way in failed on, a move reached only from such moves
  // under the same cause, and a screen that can go nowhere under the first
  // of the targets no record has that it offers.
  void Fold();

  const std::vector<Located>& list() const { return list_; }
  // Its severity after --werror.
  Severity severity(const Located& l) const;
  // How many findings follow from the one at `k` in the list.
  std::uint32_t consequences(std::uint32_t k) const;

  // One line per finding, FILE:LINE:COLUMN: severity: text [field N] [check],
  // control characters escaped, and an indented line with its reproduction
  // when it is short enough to read. Past kShownPerCheck findings of one
  // check, the rest are counted in one line; `verbose` lists every finding.
  void WritePlain(std::ostream& out, bool verbose = false) const;
  // One JSON object, on one line: the tool, the findings, then the summary's figures.
  void WriteJson(std::ostream& out, const std::vector<SummaryFigure>& summary) const;
  // A SARIF 2.1.0 log of one run, every check a rule.
  void WriteSarif(std::ostream& out, const std::vector<SummaryFigure>& summary) const;
  // Hands `save` each reproduction as a file of choices, one position per
  // line, with its name NNN-check-line.txt. Returns how many.
  std::size_t SaveReproductions(
      const std::function<void(const std::string& name, const std::string& choices)>& save) const;

 private:
  // Where a finding is, as it is written.
  struct Place {
    std::string_view path;  // as the options ask
    std::uint32_t line;     // from 1
    std::uint32_t column;   // from 1, in characters of the decoded line
    std::uint32_t end_column;
    std::string_view move_id;   // the bytes of the record's id at the line; empty off the move table
    std::string_view end_move;  // the bytes of the id its reproduction ends on; empty when none
  };
  // The place a line and field of a file are at; the move table's in characters.
  Place At(std::string_view file, std::uint32_t line, std::uint32_t field) const;
  Place PlaceOf(const Located& l) const;
  // The first finding of `check` at the move table's `line` (and `field`,
  // unless 0), by its place in the list.
  std::optional<std::uint32_t> FindAt(std::string_view check, std::uint32_t line, std::uint32_t field = 0) const;
  std::optional<std::uint32_t> UnreadDetailBehind(std::uint32_t line, std::uint32_t field) const;
  std::optional<std::uint32_t> NowhereToGo(std::uint32_t line) const;
  void FoldKnockOns();
  std::uint32_t TopCause(std::uint32_t k) const;
  void WriteOne(std::ostream& out, const Located& l, const Diagnostic& d) const;
  // Calls write(json, k, located, finding, place) for the finding at each place
  // k in the list, a comma between them, each sent out once it is whole.
  template <typename Write>
  void WriteEach(std::ostream& out, const Write& write) const;

  Diagnostics& found_;
  const MoveTable* table_;
  ReportOptions options_;
  std::vector<Located> list_;
  std::unordered_map<std::uint32_t, std::uint32_t> consequences_;  // by place in the list, for causes only
  mutable std::map<std::string_view, std::string> paths_;          // each file's path as shown
};

// The path of a file as the reader names it, as the options ask it printed.
std::string ShownPath(std::string_view file, const ReportOptions& options);

// A count as people read it: 20,000.
std::string Grouped(std::size_t n);

// Control characters as \n, \t, \r or \xNN, so that a finding stays on its line.
std::string Escaped(std::string_view utf8);

}  // namespace velmora
