#include "engine/move_record.h"

#include "engine/get_field.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {
namespace {

// The next comma in [p, end), or nullptr; safe on an empty range.
const char* FindComma(const char* p, const char* end) {
  if (p == end) return nullptr;
  return static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p)));
}

}  // namespace

MoveRecord::MoveRecord(std::string_view line) : empty_line_(line.empty()) {
  const char* const begin = line.data();
  const std::size_t size = line.size();
  std::size_t start = 0;
  // Ends the field before the comma at `at`; true once the last field cut is next.
  const auto cut = [&](std::size_t at) {
    fields_[static_cast<std::size_t>(count_++)] = Span{begin + start, at - start};
    start = at + 1;
    return count_ == kMaxFields - 1;
  };
  bool full = false;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Fields are a few bytes long, so commas are found sixteen bytes at a time
  // rather than by a call per field.
  const __m128i commas = _mm_set1_epi8(',');
  for (; !full && i + 16 <= size; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, commas)));
    while (mask != 0 && !(full = cut(i + static_cast<std::size_t>(__builtin_ctz(mask))))) mask &= mask - 1;
  }
#endif
  for (; !full && i < size; ++i) {
    if (begin[i] == ',') full = cut(i);
  }
  // The last field cut runs to the next comma, or to the end of the line.
  const char* stop = full ? FindComma(begin + start, begin + size) : nullptr;
  fields_[static_cast<std::size_t>(count_++)] =
      Span{begin + start, static_cast<std::size_t>((stop ? stop : begin + size) - (begin + start))};
}

std::string_view DetailIdOf(std::string_view line) {
  if (line.empty()) return {};
  const char* const end = line.data() + line.size();
  const char* c1 = FindComma(line.data(), end);
  const char* c2 = c1 ? FindComma(c1 + 1, end) : nullptr;
  if (c2 == nullptr) return kMissingField;
  const char* c3 = FindComma(c2 + 1, end);
  return {c2 + 1, static_cast<std::size_t>((c3 ? c3 : end) - (c2 + 1))};
}

std::string_view FirstField(std::string_view line) {
  const char* comma = FindComma(line.data(), line.data() + line.size());
  return comma ? line.substr(0, static_cast<std::size_t>(comma - line.data())) : line;
}

}  // namespace velmora
