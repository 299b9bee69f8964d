#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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
// span at the end of the bytes read. Field 0 is the whole line, a field the
// line lacks the empty span at its end, and a field past the last one the
// reader reads the bytes after that one.
ByteSpan FieldSpan(const MoveTable& table, std::uint32_t line, std::uint32_t field);

// The line, from 1, that holds byte `offset` of the table's bytes, its line
// end included; 0 when the offset lies past the bytes the reader reads.
std::uint32_t LineAt(const MoveTable& table, std::size_t offset);

// The field, from 1, of `line` that byte `offset` of the line is in or ends
// at, so a place right before a comma belongs to the field before it;
// a place past the last field the reader reads answers that field + 1.
std::uint32_t FieldAt(std::string_view line, std::size_t offset);

// The column, from 1, of byte `offset` of `line` in characters as people see
// them: a two-byte CP932 character counts one.
std::uint32_t CharacterColumn(std::string_view line, std::size_t offset);

}  // namespace velmora
