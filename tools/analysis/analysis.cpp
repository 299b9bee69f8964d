#include "tools/analysis/analysis.h"

#include "display/display_text.h"
#include "display/error_text.h"
#include "engine/event_table.h"
#include "engine/memory_story.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "tools/analysis/checks.h"
#include "tools/analysis/field_position.h"
#include "tools/analysis/listed_text.h"
#include "tools/analysis/static_checker.h"

namespace velmora {

Analysis::Analysis(MemoryStory& story, Diagnostics findings, std::optional<ExploreResult> explored)
    : story_(story), findings_(std::move(findings)), explored_(std::move(explored)) {
  findings_.Sort();
  causes_ = Causes(findings_, story_.table());
  // A loop of moves nothing leads into is told once, at its first move, naming them all.
  for (const std::vector<std::uint32_t>& part : causes_.closed_parts()) {
    constexpr std::size_t kNamed = 8;
    std::vector<std::string> ids;
    for (std::size_t k = 0; k < part.size() && k < kNamed; ++k)
      ids.push_back("'" + DisplayExcerpt(story_.table().id(findings_.line(part[k]) - 1)) + "'");
    findings_.Reword(part.front(),
                     {"moves " + ListedText(ids, part.size()) + " can never be shown: nothing leads into them"});
  }
  // A slip that a reader's error follows from is an error, whatever its check would say alone.
  for (std::uint32_t i = 0; i < findings_.size(); ++i) {
    if (causes_.follows(i) && findings_.severity(i) == Severity::kError) findings_.MakeError(causes_.cause(i));
  }
  std::vector<std::uint32_t> lf_lines;
  for (std::uint32_t i = 0; i < findings_.size(); ++i) {
    if (findings_.check(i) == "lf-line-ends" && findings_.file(i) == kMoveTablePath)
      lf_lines.push_back(findings_.line(i));
  }
  if (!lf_lines.empty()) editor_ = EditorLines(story_.table(), std::move(lf_lines));
}

const MoveTable& Analysis::table() const { return story_.table(); }

std::string_view Analysis::value(std::uint32_t i) const {
  const MoveTable& table = story_.table();
  const std::uint32_t line = findings_.line(i);
  // Lines and fields count from 1, so 0 stands for a whole file or line and gives an empty view.
  if (findings_.file(i) != kMoveTablePath || line < 1 || line > table.size() || findings_.field(i) == 0) return {};
  const ByteSpan span = FieldSpan(table, line, findings_.field(i));
  return table.bytes().substr(span.begin, span.end - span.begin);
}

std::string_view Analysis::move_id(std::uint32_t i) const {
  const MoveTable& table = story_.table();
  const std::uint32_t line = findings_.line(i);
  if (findings_.file(i) != kMoveTablePath || line < 1 || line > table.size()) return {};
  return table.id(line - 1);
}

std::optional<std::string> Analysis::suggestion(std::uint32_t i) const {
  // A flag in the wrong case means the code's own key recorded: worked out
  // here rather than kept, since every entry of a table may have one.
  if (findings_.check(i) == "flag-case") return std::string(EventKey(value(i))) + "e";
  return findings_.suggestion(i);
}

// With findings 0 to 3, where playing found 1 and 3 and 3 follows from 0, finding 2 goes and the
// rest become 0, 1 and 2. The explored result and the editor lines are left as they were.
void Analysis::KeepPlayed() {
  std::vector<bool> kept(size(), false);
  for (std::uint32_t i = 0; i < size(); ++i) {
    if (!FoundByPlaying(findings_.check(i))) continue;
    kept[i] = true;
    // Keeping the cause too means a kept finding's cause always has a new number.
    if (follows(i)) kept[cause(i)] = true;
  }
  std::vector<std::uint32_t> renumbered(size(), Causes::kNone);
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < size(); ++i) {
    if (kept[i]) renumbered[i] = n++;
  }
  causes_ = causes_.Kept(renumbered);
  findings_.Keep(kept);
}

Analysis AnalyseStory(MemoryStory& story, const AnalysisOptions& options) {
  Diagnostics found;
  std::optional<ExploreResult> explored;
  if (story.table_error()) {
    // Line and field 0 make value() and move_id() empty for this finding, and explored() stays
    // null.
    found.Add(kMoveTablePath, 0, 0, Severity::kError, "missing-table",
              "the move table cannot be read: " + ErrorText(*story.table_error()));
  } else {
    CheckStatic(story, found, options.parts);
    // Playing adds to the same findings as the static checks, so the causes can link the two
    // kinds.
    if (options.explore) explored = Explore(story, options.exploration, &found);
  }
  return Analysis(story, std::move(found), std::move(explored));
}

Analysis AnalyseDetailText(MemoryStory& story, std::string_view detail_id, const std::vector<std::uint32_t>& shown_by) {
  Diagnostics found;
  // A text no record names is checked by nobody, and a table that cannot be read stops the checks.
  if (!story.table_error() && !shown_by.empty() && story.Status(detail_id).shown()) {
    CheckDetailText(story.table(), detail_id, story.DetailTextRef(detail_id), shown_by, found);
  }
  return Analysis(story, std::move(found), std::nullopt);
}

}  // namespace velmora
