#pragma once

#include <cstddef>
#include <cstdint>

// Code page 932 as one table, generated from ICU's windows-31j converter by
// display/make_cp932_table.cpp into display/cp932_table.cpp; the decoder and
// the encoder both read it.
namespace velmora::cp932 {

// A byte or a pair that is no character.
inline constexpr char16_t kNone = 0xFFFF;

// What each byte is on its own: every byte below 0x80 is itself, 0xA1 to
// 0xDF the half-width kana; kNone for a lead byte and for a byte that is no
// character at all.
extern const char16_t kSingle[256];

// The pairs a lead byte begins: lead bytes 0x81 to 0x9F and 0xE0 to 0xFC, by
// their second byte from 0x40 to 0xFC; kNone where the pair is no character.
inline constexpr std::size_t kLeads = 60;
inline constexpr unsigned kFirstTrail = 0x40;
inline constexpr unsigned kLastTrail = 0xFC;
inline constexpr std::size_t kTrails = kLastTrail - kFirstTrail + 1;
extern const char16_t kPair[kLeads][kTrails];

// A lead byte's row in kPair, or -1 for a byte that begins no pair.
constexpr int LeadRow(unsigned char b) {
  if (b >= 0x81 && b <= 0x9F) return b - 0x81;
  if (b >= 0xE0 && b <= 0xFC) return b - 0xE0 + 31;
  return -1;
}

// The pairs (lead << 8 | trail) that decode to a character which encodes to
// another form: the code page has some characters twice (the NEC and IBM
// rows), and encodes each to one of its forms. Sorted.
extern const std::uint16_t kOtherForms[];
extern const std::size_t kOtherFormCount;

}  // namespace velmora::cp932
