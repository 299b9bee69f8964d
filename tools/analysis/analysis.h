#pragma once

#include "tools/analysis/causes.h"
#include "tools/analysis/editor_lines.h"
#include "tools/analysis/explorer.h"
#include "tools/analysis/findings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class MemoryStory;
class MoveTable;

struct AnalysisOptions {
  // Play every state a reader can reach, besides the checks that need no playing.
  bool explore = true;
  ExploreOptions exploration;
  // The records are checked in this many parts side by side (0: as many as
  // the table's size and the machine's cores make worth it).
  unsigned parts = 0;
  // The story does not open detail texts outside its detail folder, as an
  // editor's server, which opens only the story's own files: a record that
  // names one is told so rather than what reading it would give.
  bool outside_details_unread = false;
};

// Severities counted as a listing tells them: causes by severity, and the
// findings that follow from them apart.
struct FindingCounts {
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::size_t notes = 0;
  std::size_t following = 0;
};

// What one story does to its reader, worked out once for every tool that
// asks: every finding, sorted by file, line and field; which follow from
// which; what each one names and suggests; and what playing every choice
// found. The story it was made of must outlive it.
class Analysis {
 public:
  Analysis(MemoryStory& story, Findings findings, std::optional<ExploreResult> explored,
           std::set<std::string, std::less<>> recorded_keys = {});

  const Findings& findings() const { return findings_; }
  std::size_t size() const { return findings_.size(); }

  // The cause finding `i` follows from, or Causes::kNone for a cause of its own.
  std::uint32_t cause(std::uint32_t i) const { return causes_.cause(i); }
  bool follows(std::uint32_t i) const { return causes_.follows(i); }
  // The findings that follow from finding `i`, in order.
  std::span<const std::uint32_t> consequences(std::uint32_t i) const { return causes_.consequences(i); }

  // What finding `i` is about, as the story's bytes: the move table's field
  // it is at (the target a no-record finding names, the detail id, the event code,
  // the move id), or empty off the move table or for a whole line.
  std::string_view value(std::uint32_t i) const;
  // The move id of the record the finding is at, or empty off the move table.
  std::string_view move_id(std::uint32_t i) const;
  // The bytes a "did you mean" suggests in place of value(i), or nothing.
  std::optional<std::string> suggestion(std::uint32_t i) const;

  // Whether some entry the reader can take records the event of `key`, so
  // that an alternate behind it can ever be taken; false off the checks of
  // the whole table.
  bool EventRecorded(std::string_view key) const { return recorded_keys_.contains(key); }

  // What the exploration found, when the story was explored.
  const ExploreResult* explored() const { return explored_ ? &*explored_ : nullptr; }
  // Whether the exploration stopped at its bound before it had seen every
  // state, so that what is said of reaching holds for the states seen.
  bool cut_short() const { return explored_ && explored_->stopped; }

  MemoryStory& story() const { return story_; }
  const MoveTable& table() const;
  // Where the table's places are in an editor, which ends a line at an LF
  // without CR as well: told by the lines the findings say hold one.
  const EditorLines& editor() const { return editor_; }

  // Lets go of the findings of reading the files alone but those what
  // playing found follows from, for a tool that has them from another
  // analysis of the same text; the causes stay as they were.
  void RetainPlayed();

  // The counts of the findings keep(i) keeps, by their severity as grade(i) gives it.
  template <typename Keep, typename Grade>
  FindingCounts Count(const Keep& keep, const Grade& grade) const;

 private:
  MemoryStory& story_;
  Findings findings_;
  Causes causes_;
  std::optional<ExploreResult> explored_;
  std::set<std::string, std::less<>> recorded_keys_;
  EditorLines editor_;
};

// The one analysis of a story: the move table's error when it cannot be
// read, else the static checks and, when asked, the exploration, their
// findings sorted and their causes found.
Analysis AnalyseStory(MemoryStory& story, const AnalysisOptions& options);

// What AnalyseStory finds in detail text `detail_id` alone, as `story` holds
// it now: for a text that changed while the move table did not. Its findings
// follow from no other and lead to none. `shown_by` is what RecordsShowing
// gives for it, which only the table changes.
Analysis AnalyseDetailText(MemoryStory& story, std::string_view detail_id, const std::vector<std::uint32_t>& shown_by);

template <typename Keep, typename Grade>
FindingCounts Analysis::Count(const Keep& keep, const Grade& grade) const {
  FindingCounts counts;
  for (std::uint32_t i = 0; i < size(); ++i) {
    if (!keep(i)) continue;
    if (follows(i) && keep(cause(i))) {
      ++counts.following;
      continue;
    }
    switch (grade(i)) {
      case Severity::kError:
        ++counts.errors;
        break;
      case Severity::kWarning:
        ++counts.warnings;
        break;
      case Severity::kNote:
        ++counts.notes;
        break;
    }
  }
  return counts;
}

}  // namespace velmora
