/*
 * Converts places in a move table, counted by line and field, to byte offsets and back, and picks
 * out what a line holds beyond the fields the reader reads. Offsets come from subtracting view
 * pointers, so a view must point into the table's bytes or into the line it was cut from.
 * FieldPastRead and UnreadEntries share one walk over the fields past the last one read, and
 * FieldSpan uses the former for high field numbers.
 */
#include "tools/analysis/field_position.h"

#include "display/editor_text.h"
#include "engine/menu_entry.h"
#include "engine/move_record.h"
#include "engine/move_table.h"

#include <algorithm>

namespace velmora {
namespace {

// Here n counts from 0, while the public functions count lines from 1.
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
    // FieldPastRead gives a view at the line's end for a field that is not there, so the
    // subtraction below still yields the right empty span.
    const std::string_view f = FieldPastRead(text, field);
    const auto begin = static_cast<std::size_t>(f.data() - text.data());
    return {start + begin, start + begin + f.size()};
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
    // Counting the field's end as part of it settles commas: in "ab,cd" offset 2 gives field 1 and
    // offset 3 gives field 2.
    if (static_cast<std::size_t>(f.data() + f.size() - line.data()) >= offset) return static_cast<std::uint32_t>(n);
  }
  if (record.count() < MoveRecord::kMaxFields) return static_cast<std::uint32_t>(record.count()) + 1;
  // Past the last field read, each comma still starts a field.
  const std::string_view last = record.Field(MoveRecord::kMaxFields);
  const auto end = static_cast<std::size_t>(last.data() + last.size() - line.data());
  const std::string_view between = line.substr(end, offset - end);
  // The offset lies past `end` here, so `between` holds at least one byte. One comma in it means
  // the first field past the last one read.
  return static_cast<std::uint32_t>(MoveRecord::kMaxFields + std::count(between.begin(), between.end(), ','));
}

std::string_view FieldPastRead(std::string_view line, std::uint32_t field) {
  // An empty view that still points into the line, because FieldSpan subtracts pointers from it.
  std::string_view found = line.substr(line.size());
  ForEachFieldPastRead(line, MoveRecord(line), [&](std::uint32_t n, std::string_view bytes) {
    if (n == field) found = bytes;
    return n < field;
  });
  return found;
}

std::uint32_t CharacterColumn(std::string_view line, std::size_t offset) {
  return static_cast<std::uint32_t>(Cp932CharacterCount(line.substr(0, std::min(offset, line.size())))) + 1;
}

std::vector<UnreadEntry> UnreadEntries(std::string_view line, const MoveRecord& record) {
  std::vector<UnreadEntry> entries;
  if (EntryCount(record) < kMaxEntries) return entries;
  // Each field by the role its number gives it, entry after entry, up to a name "mend".
  ForEachFieldPastRead(line, record, [&](std::uint32_t field, std::string_view bytes) {
    const FieldMeaning meaning = MeaningOf(field);
    if (meaning.role == FieldRole::kName) {
      if (bytes == kMenuEnd) return false;
      entries.push_back(UnreadEntry{meaning.entry, field, bytes, {}, {}, {}});
    } else if (meaning.role == FieldRole::kUsual) {
      // back() needs an entry already pushed, so the walk must meet a name before its other roles.
      // A line that ends mid-entry leaves the remaining views empty.
      entries.back().usual = bytes;
    } else if (meaning.role == FieldRole::kEvent) {
      entries.back().event = bytes;
    } else {
      entries.back().alternate = bytes;
    }
    return true;
  });
  return entries;
}

std::vector<std::string_view> MergedRecords(std::string_view line) {
  std::vector<std::string_view> merged;
  for (std::size_t lf = line.find('\n'); lf != std::string_view::npos;) {
    const std::size_t next = line.find('\n', lf + 1);
    // In "a\nb\nc" the first LF is at 1 and the next at 3, giving "b"; the last piece, "c", runs
    // to the line's end.
    merged.push_back(line.substr(lf + 1, (next == std::string_view::npos ? line.size() : next) - lf - 1));
    lf = next;
  }
  return merged;
}

}  // namespace velmora
