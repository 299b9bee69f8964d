#pragma once

#include "tools/analysis/analysis.h"
#include "tools/analysis/findings.h"
#include "tools/analysis/listing.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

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

// One figure of a run's summary: a count, or, with `flag`, whether
// something happened.
struct SummaryFigure {
  SummaryFigure(std::string_view figure_key, std::size_t figure_count) : key(figure_key), count(figure_count) {}
  static SummaryFigure Flag(std::string_view key, bool flag) {
    SummaryFigure figure(key, 0);
    figure.flag = flag;
    return figure;
  }
  // A list of names, such as move ids, UTF-8.
  static SummaryFigure List(std::string_view key, std::vector<std::string> names) {
    SummaryFigure figure(key, names.size());
    figure.names = std::move(names);
    figure.is_list = true;
    return figure;
  }

  std::string_view key;
  std::size_t count;
  std::optional<bool> flag;
  std::vector<std::string> names;
  bool is_list = false;
};

// Past this many findings of one check, a plain listing counts the rest.
inline constexpr std::size_t kShownPerCheck = 1000;

// The findings of an analysis as velmora-check writes them out: the ones the
// options keep, each under its cause. A run may keep tens of millions, so
// where each is in characters and what it says are worked out only when it
// is written. `analysis` must outlive it.
class Report {
 public:
  Report(const Analysis& analysis, ReportOptions options);

  // Whether the options keep finding `i`.
  bool shown(std::uint32_t i) const;
  // Its severity after --werror.
  Severity severity(std::uint32_t i) const;
  // The cause finding `i` is written under, or Causes::kNone: a finding
  // whose cause the options leave out is written as a cause of its own.
  std::uint32_t shown_cause(std::uint32_t i) const;
  // How many of the findings kept follow from finding `i`.
  std::uint32_t shown_consequences(std::uint32_t i) const;
  // The kept findings, counted as causes by severity and followers apart.
  FindingCounts counts() const;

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
    ListedPlace at;
    ListedPlace editor;  // the same place where an editor has it, which an LF without CR may move
    bool moved() const { return at.line != editor.line || at.column != editor.column; }
    std::string_view move_id;   // the bytes of the record's id at the line; empty off the move table
    std::string_view end_move;  // the bytes of the id its reproduction ends on; empty when none
  };
  Place At(std::string_view file, std::uint32_t line, std::uint32_t field) const;
  Place PlaceOf(std::uint32_t i) const;
  void WriteOne(std::ostream& out, std::uint32_t i, const Finding& d, bool verbose) const;
  // The indented line that shows finding `d`, at `place`, in velmora-play.
  void WriteRepro(std::ostream& out, const Finding& d, const Place& place, bool verbose) const;
  // Calls write(json, i, finding, place) for each finding kept, a comma
  // between them, each sent out once it is whole.
  template <typename Write>
  void WriteEach(std::ostream& out, const Write& write) const;

  const Analysis& analysis_;
  const Findings& found_;
  ReportOptions options_;
  mutable std::map<std::string_view, std::string> paths_;  // each file's path as shown
};

// The path of a file as the reader names it, as the options ask it printed.
std::string ShownPath(std::string_view file, const ReportOptions& options);

}  // namespace velmora
