/*
 * Finds the move that a table line or a detail text belongs to, and answers with null values when
 * there is none.
 */
#include "tools/lsp/record_at.h"

#include "display/display_text.h"
#include "engine/memory_story.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "tools/analysis/static_checker.h"
#include "tools/lsp/play_here.h"

namespace velmora::lsp {

nlohmann::json RecordAt(const StoryView& view, std::uint32_t line, std::optional<std::string_view> detail_id) {
  const MoveTable& table = view.story.table();
  std::uint32_t at = 0;  // the record's line, from 1
  if (detail_id) {
    const std::vector<std::uint32_t> showing = RecordsShowing(table, *detail_id);
    if (!showing.empty()) at = showing.front() + 1;
  } else {
    at = RecordLineAt(view, line);
  }
  nlohmann::json answer = {{"move", nullptr}, {"line", nullptr}};
  if (at == 0 || table.line(at - 1).empty()) return answer;
  const std::string_view move = FirstField(table.line(at - 1));
  answer["move"] = DisplayText(move);
  // The lookup gives the last record with this id, counted from 0, so a cursor on an earlier
  // duplicate is answered with the line the reader uses.
  answer["line"] = table.FindMove(move).last + 1;
  return answer;
}

}  // namespace velmora::lsp
