/*
 * Turns field numbers and byte offsets in a line of the move table into places: BytesOfField asks
 * the record reader where a field lies, and ColumnAt decodes the bytes before an offset and counts
 * characters.
 */
#include "tools/authoring/location.h"

#include "display/display_text.h"
#include "engine/move_record.h"

#include <algorithm>

namespace velmora {

FieldBytes BytesOfField(std::string_view line, std::uint32_t field) {
  if (field == 0) return {0, line.size()};
  const MoveRecord record(line);
  if (field <= static_cast<std::uint32_t>(record.count())) {
    const std::string_view bytes = record.Field(static_cast<int>(field));
    const auto begin = static_cast<std::size_t>(bytes.data() - line.data());
    return {begin, begin + bytes.size()};
  }
  // The reader stops after kMaxFields, so the rest begins one past the last field's end, over the
  // separator, held within the line.
  if (field == MoveRecord::kMaxFields + 1 && record.count() == MoveRecord::kMaxFields) {
    const std::string_view last = record.Field(MoveRecord::kMaxFields);
    const auto end = static_cast<std::size_t>(last.data() + last.size() - line.data());
    return {std::min(end + 1, line.size()), line.size()};
  }
  return {line.size(), line.size()};
}

std::uint32_t ColumnAt(std::string_view line, std::size_t offset) {
  // Offset 0 gives column 1.
  const std::string utf8 = DisplayText(line.substr(0, std::min(offset, line.size())));
  // Code points are the bytes that do not continue one.
  return 1 + static_cast<std::uint32_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
           return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
         }));
}

}  // namespace velmora
