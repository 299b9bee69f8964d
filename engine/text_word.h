#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace velmora {

// A move id or another short text as one 64-bit word, for tables that must
// be small and quick to compare.

inline std::uint64_t MixWord(std::uint64_t x) {
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ull;
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ull;
  x ^= x >> 32;
  return x;
}

// Bytes as one word, never 0: up to 7 of them exactly, with their count plus
// one in the top byte; longer ones by a hash with the top bit set, which a
// match must confirm.
inline std::uint64_t WordOf(std::string_view bytes) {
  std::uint64_t w = 0;
  if (bytes.size() <= 7) {
    // Byte by byte: a copy of a length only known here would be a call.
    for (std::size_t i = 0; i < bytes.size(); ++i) w |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    return w | std::uint64_t{bytes.size() + 1} << 56;
  }
  std::uint64_t h = bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::memcpy(&w, bytes.data() + i, 8);
    h = MixWord(h ^ w);
  }
  w = 0;
  std::memcpy(&w, bytes.data() + i, bytes.size() - i);
  return MixWord(h ^ w) | std::uint64_t{1} << 63;
}

// WordOf(bytes) for bytes inside a buffer that is readable up to
// `readable_end`: a short text is then read as one load instead of byte by byte.
inline std::uint64_t WordOf(std::string_view bytes, const char* readable_end) {
  if constexpr (std::endian::native != std::endian::little) return WordOf(bytes);
  if (bytes.size() > 7 || bytes.data() == nullptr || readable_end - bytes.data() < 8) return WordOf(bytes);
  std::uint64_t w;
  std::memcpy(&w, bytes.data(), 8);
  // Little-endian: the text's bytes are the low ones; the rest are cleared.
  w &= (std::uint64_t{1} << (8 * bytes.size())) - 1;
  return w | std::uint64_t{bytes.size() + 1} << 56;
}

// Whether `word` is its text itself, so that equal words are equal texts.
inline bool WordIsExact(std::uint64_t word) { return (word >> 63) == 0; }

}  // namespace velmora
