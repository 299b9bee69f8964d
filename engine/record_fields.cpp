#include "record_fields.h"

#include "get_field.h"

#include <cstring>

namespace velmora {
namespace {

// The next comma in [p, end), or nullptr; safe on an empty range.
const char* FindComma(const char* p, const char* end) {
  if (p == end) return nullptr;
  return static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p)));
}

}  // namespace

RecordFields::RecordFields(std::string_view line) : empty_line_(line.empty()) {
  const char* p = line.data();
  const char* const end = p + line.size();
  const char* comma = FindComma(p, end);
  while (comma != nullptr && count_ < kMaxFields - 1) {
    fields_[count_++] = std::string_view(p, static_cast<std::size_t>(comma - p));
    p = comma + 1;
    comma = FindComma(p, end);
  }
  // The last field cut runs to the next comma, or to the end of the line.
  const char* stop = comma ? comma : end;
  fields_[count_++] = std::string_view(p, static_cast<std::size_t>(stop - p));
}

std::string_view RecordFields::Field(int n) const {
  if (n >= 1 && n <= count_) return fields_[n - 1];
  return empty_line_ ? std::string_view() : kMissingField;
}

std::string_view FirstField(std::string_view line) {
  const char* comma = FindComma(line.data(), line.data() + line.size());
  return comma ? line.substr(0, static_cast<std::size_t>(comma - line.data())) : line;
}

}  // namespace velmora
