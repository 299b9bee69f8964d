#pragma once

#include "engine/get_field.h"

#include <array>
#include <string_view>

namespace velmora {

// A move record cut into its fields in one pass. Field(n) answers exactly as
// GetField(line, n) does, without copying.
class MoveRecord {
 public:
  // A move record reads no field after this one.
  static constexpr int kMaxFields = 44;

  explicit MoveRecord(std::string_view line);
  // Only the fields cut are ever set, so a copy would read the others.
  MoveRecord(const MoveRecord&) = delete;
  MoveRecord& operator=(const MoveRecord&) = delete;

  // Field n for 1 <= n <= kMaxFields.
  std::string_view Field(int n) const {
    if (n >= 1 && n <= count_) {
      const Span& field = fields_[static_cast<std::size_t>(n - 1)];
      return {field.data, field.size};
    }
    return empty_line_ ? std::string_view() : kMissingField;
  }
  // How many fields were cut, at most kMaxFields.
  int count() const { return count_; }

 private:
  // Left unset past count_: a record is cut for every line of a move, and
  // clearing all 44 costs more than cutting most records.
  struct Span {
    const char* data;
    std::size_t size;
  };
  std::array<Span, kMaxFields> fields_;
  int count_ = 0;
  bool empty_line_ = false;
};

// Field 1 of a line, found without cutting the rest.
std::string_view FirstField(std::string_view line);
// Field 3 of a line, the detail id of a move record, found without cutting the rest.
std::string_view DetailIdOf(std::string_view line);

}  // namespace velmora
