#pragma once

#include "display/cp932_table.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// One character of CP932 bytes: its code point, and how many bytes it takes.
struct Cp932Char {
  char32_t code_point;
  std::uint32_t size;  // 1 or 2
};

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character that starts at bytes[at], which must exist. The one rule for
// damaged bytes, in every reader alike: a byte that is neither a character
// nor the lead byte of a pair that is one shows as one U+FFFD, and decoding
// goes on at the very next byte, so damage never takes a character after it
// with it (a lone lead byte before "]" leaves the "]").
inline Cp932Char DecodeCp932Char(std::string_view bytes, std::size_t at) {
  const auto b = static_cast<unsigned char>(bytes[at]);
  if (const char16_t u = cp932::kSingle[b]; u != cp932::kNone) return {u, 1};
  const int row = cp932::LeadRow(b);
  if (row >= 0 && at + 1 < bytes.size()) {
    const auto trail = static_cast<unsigned char>(bytes[at + 1]);
    if (trail >= cp932::kFirstTrail && trail <= cp932::kLastTrail) {
      const char16_t u = cp932::kPair[row][trail - cp932::kFirstTrail];
      if (u != cp932::kNone) return {u, 2};
    }
  }
  return {kReplacementCharacter, 1};
}

// Appends code point `c` to `out` in UTF-8.
inline void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The CP932 form of `c` into `out`: its length (1 or 2), or 0 when it has
// none. Of a character the code page has twice, the form Windows writes.
std::uint32_t EncodeCp932Char(char32_t c, char out[2]);

}  // namespace velmora
