#include "tools/analysis/field_position.h"

#include "display/editor_text.h"
#include "engine/move_record.h"
#include "engine/move_table.h"

#include <algorithm>

namespace velmora {
namespace {

std::size_t StartOf(const MoveTable& table, std::uint32_t n) {
  return static_cast<std::size_t>(table.line(n).data() - table.bytes().data());
}

}  // namespace

ByteSpan FieldSpan(const MoveTable& table, std::uint32_t line, std::uint32_t field) {
  if (line == 0) return {};
  if (line > table.size()) return {table.bytes().size(), table.bytes().size()};
  const std::string_view text = table.line(line - 1);
  const std::size_t start = StartOf(table, line - 1);
  if (field == 0) return {start, start + text.size()};
  const MoveRecord record(text);
  if (field > static_cast<std::uint32_t>(MoveRecord::kMaxFields)) {
    const std::string_view last = record.Field(MoveRecord::kMaxFields);
    const auto after = record.count() == MoveRecord::kMaxFields
                           ? static_cast<std::size_t>(last.data() + last.size() - text.data())
                           : text.size();
    return {start + after, start + text.size()};
  }
  if (field > static_cast<std::uint32_t>(record.count()) || text.empty()) {
    return {start + text.size(), start + text.size()};
  }
  const std::string_view f = record.Field(static_cast<int>(field));
  const auto begin = static_cast<std::size_t>(f.data() - text.data());
  return {start + begin, start + begin + f.size()};
}

std::uint32_t LineAt(const MoveTable& table, std::size_t offset) {
  if (table.size() == 0 || offset > table.bytes().size()) return 0;
  // The last line that starts at or before the offset.
  std::uint32_t low = 0;
  std::uint32_t high = table.size();
  while (high - low > 1) {
    const std::uint32_t mid = low + (high - low) / 2;
    if (StartOf(table, mid) <= offset) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return StartOf(table, low) <= offset ? low + 1 : 0;
}

std::uint32_t FieldAt(std::string_view line, std::size_t offset) {
  offset = std::min(offset, line.size());
  const MoveRecord record(line);
  for (int n = 1; n <= record.count(); ++n) {
    const std::string_view f = record.Field(n);
    if (static_cast<std::size_t>(f.data() + f.size() - line.data()) >= offset) return static_cast<std::uint32_t>(n);
  }
  return static_cast<std::uint32_t>(record.count()) + 1;
}

std::uint32_t CharacterColumn(std::string_view line, std::size_t offset) {
  return static_cast<std::uint32_t>(Cp932CharacterCount(line.substr(0, std::min(offset, line.size())))) + 1;
}

}  // namespace velmora
