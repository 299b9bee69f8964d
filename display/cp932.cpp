/*
 * Finds a character's CP932 bytes by looking it up in a reverse table, built from the decoder's
 * own tables on the first call that needs it and shared by later calls. Characters below 0x80
 * never reach that table.
 */
#include "display/cp932.h"

#include <algorithm>
#include <array>
#include <memory>

namespace velmora {
namespace {

// Each character's CP932 form by code point (0 for none): the table read
// backwards, leaving out the forms the encoder does not give.
std::unique_ptr<std::array<std::uint16_t, 0x10000>> MakeEncoding() {
  auto forms = std::make_unique<std::array<std::uint16_t, 0x10000>>();
  forms->fill(0);
  for (unsigned b = 0x80; b < 0x100; ++b) {
    if (cp932::kSingle[b] != cp932::kNone) (*forms)[cp932::kSingle[b]] = static_cast<std::uint16_t>(b);
  }
  const std::uint16_t* const others = cp932::kOtherForms;
  const std::uint16_t* const others_end = others + cp932::kOtherFormCount;
  for (unsigned lead = 0x80; lead < 0x100; ++lead) {
    const int row = cp932::LeadRow(static_cast<unsigned char>(lead));
    if (row < 0) continue;
    for (unsigned trail = cp932::kFirstTrail; trail <= cp932::kLastTrail; ++trail) {
      const char16_t u = cp932::kPair[row][trail - cp932::kFirstTrail];
      const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
      // Without this skip, a character with two pairs would keep whichever pair the loop met last.
      // The binary search relies on kOtherForms being sorted.
      if (u == cp932::kNone || std::binary_search(others, others_end, code)) continue;
      (*forms)[u] = code;
    }
  }
  return forms;
}

}  // namespace

std::uint32_t EncodeCp932Char(char32_t c, char out[2]) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c > 0xFFFF) return 0;
  static const auto forms = MakeEncoding();
  // The check above keeps the index inside the table's 0x10000 entries.
  const std::uint16_t code = (*forms)[c];
  if (code == 0) return 0;
  // Pairs start at 0x8140, so a smaller value is a single byte. 灯 is stored as 0x9394 and goes out
  // as 0x93, then 0x94.
  if (code < 0x100) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  out[0] = static_cast<char>(code >> 8);
  out[1] = static_cast<char>(code & 0xFF);
  return 2;
}

}  // namespace velmora
