#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora {

// Where field n (from 1) of a move record lies, as bytes of its line:
// [begin, end). Field 0 is the whole line; a field the record does not have
// is the empty place just after its last byte; field 45 is what follows the
// 44 fields the reader reads.
struct FieldBytes {
  std::size_t begin;
  std::size_t end;
};
FieldBytes BytesOfField(std::string_view line, std::uint32_t field);

// A column as editors count it: from 1, in characters (Unicode code points)
// of the line as decoded from CP932, before byte `offset` of the line.
std::uint32_t ColumnAt(std::string_view line, std::size_t offset);

}  // namespace velmora
