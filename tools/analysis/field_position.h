#pragma once

#include "engine/move_record.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora {

class MoveTable;

// Bytes [begin, end) of a move table's bytes.
struct ByteSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const ByteSpan&) const = default;
};

// Where a finding at (line, field) lies, both counted from 1 as findings
// count them. Line 0 is the whole file: the empty span at its start; a line
// after the last (where a Ctrl-Z on a line of its own stands) is the empty
// span at the end of the bytes read. Field 0 is the whole line, and a field
// the line lacks the empty span at its end. Past the last field the reader
// reads, fields are still cut at each comma, as an author counts them.
ByteSpan FieldSpan(const MoveTable& table, std::uint32_t line, std::uint32_t field);

// Calls visit(field, bytes) for each field of `line` (cut as `record`) past
// the last one the reader reads, numbered on from 45 as an author counts
// fields, until visit returns false: the one walk over what the reader never reads.
template <typename Visit>
void ForEachFieldPastRead(std::string_view line, const MoveRecord& record, Visit&& visit);

// Field `field` (past 44) of `line`, which the reader never reads, as an
// author counts fields; the empty view at the line's end when it has none.
std::string_view FieldPastRead(std::string_view line, std::uint32_t field);

// The line, from 1, that holds byte `offset` of the table's bytes, its line
// end included; 0 when the offset lies past the bytes the reader reads.
std::uint32_t LineAt(const MoveTable& table, std::size_t offset);

// An entry a record holds past its tenth, which the reader never reads.
struct UnreadEntry {
  int number = 11;  // from 11, as an author would count on
  std::uint32_t name_field = 45;
  std::string_view name, usual, event, alternate;
};
// The entries `line` (cut as `record`) holds past its tenth, up to a name
// "mend": none unless the reader reads ten entries of it and the line goes on.
std::vector<UnreadEntry> UnreadEntries(std::string_view line, const MoveRecord& record);

// What follows each LF without CR in a line of the move table: the records
// an editor shows as lines of their own, which the reader reads as part of
// this one's fields. Each ends at the next LF.
std::vector<std::string_view> MergedRecords(std::string_view line);

// The field, from 1, of `line` that byte `offset` of the line is in or ends
// at, so a place right before a comma belongs to the field before it, past
// the fields the reader reads as well as within them.
std::uint32_t FieldAt(std::string_view line, std::size_t offset);

// The column, from 1, of byte `offset` of `line` in characters as people see
// them: a two-byte CP932 character counts one.
std::uint32_t CharacterColumn(std::string_view line, std::size_t offset);

template <typename Visit>
void ForEachFieldPastRead(std::string_view line, const MoveRecord& record, Visit&& visit) {
  if (record.count() < MoveRecord::kMaxFields) return;
  const std::string_view last = record.Field(MoveRecord::kMaxFields);
  auto at = static_cast<std::size_t>(last.data() + last.size() - line.data());
  for (std::uint32_t field = MoveRecord::kMaxFields + 1; at != line.size(); ++field) {
    const std::size_t begin = at + 1;  // past the comma that starts the field
    at = std::min(line.find(',', begin), line.size());
    if (!visit(field, line.substr(begin, at - begin))) return;
  }
}

}  // namespace velmora
