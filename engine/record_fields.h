#pragma once

#include <array>
#include <string_view>

namespace velmora {

// A move record cut into its fields in one pass. Field(n) answers exactly as
// GetField(line, n) does, without copying.
class RecordFields {
 public:
  // A move record reads no field after this one.
  static constexpr int kMaxFields = 44;

  explicit RecordFields(std::string_view line);

  // Field n for 1 <= n <= kMaxFields.
  std::string_view Field(int n) const;
  // How many fields were cut, at most kMaxFields.
  int count() const { return count_; }

 private:
  std::array<std::string_view, kMaxFields> fields_{};
  int count_ = 0;
  bool empty_line_ = false;
};

// Field 1 of a line, found without cutting the rest.
std::string_view FirstField(std::string_view line);

}  // namespace velmora
