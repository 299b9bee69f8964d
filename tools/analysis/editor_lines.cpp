/*
 * Maps a reader's line and byte offset to an editor's line and column: running LF counts built
 * once by the constructor give the shift from earlier lines, and a lookup adds the LFs before the
 * offset in its own line.
 */
#include "tools/analysis/editor_lines.h"

#include "engine/move_table.h"
#include "tools/analysis/field_position.h"

#include <algorithm>
#include <string_view>

namespace velmora {

EditorLines::EditorLines(const MoveTable& table, std::vector<std::uint32_t> lines)
    : table_(&table), lines_(std::move(lines)) {
  std::sort(lines_.begin(), lines_.end());
  lines_.erase(std::unique(lines_.begin(), lines_.end()), lines_.end());
  // Must precede the counting, which reads the table at each line minus 1.
  std::erase_if(lines_, [&](std::uint32_t line) { return line < 1 || line > table.size(); });
  counted_.assign(lines_.size() + 1, 0);
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    const std::string_view text = table.line(lines_[k] - 1);
    counted_[k + 1] = counted_[k] + static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
  }
}

std::uint32_t EditorLines::Before(std::uint32_t line) const {
  if (lines_.empty()) return 0;
  const auto k = static_cast<std::size_t>(std::lower_bound(lines_.begin(), lines_.end(), line) - lines_.begin());
  return counted_[k];
}

EditorLines::Place EditorLines::At(std::uint32_t line, std::size_t offset) const {
  if (table_ == nullptr || line < 1 || line > table_->size()) return {std::max<std::uint32_t>(line, 1), 1};
  const std::string_view text = table_->line(line - 1);
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t lf = before.rfind('\n');
  if (lf == std::string_view::npos) return {LineOf(line), CharacterColumn(text, offset)};
  const auto within = static_cast<std::uint32_t>(std::count(before.begin(), before.end(), '\n'));
  // The column restarts after the last LF: in "ab\ncd", offset 4 is one line down, at offset 1 of
  // "cd".
  return {LineOf(line) + within, CharacterColumn(text.substr(lf + 1), offset - lf - 1)};
}

std::string LineText(const EditorLines& editor, std::uint32_t line) {
  const std::uint32_t shown = editor.LineOf(line);
  return std::to_string(line) + (shown == line ? "" : " (" + std::to_string(shown) + " in an editor)");
}

}  // namespace velmora
