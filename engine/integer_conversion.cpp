/*
 * Parses an event key from left to right: blanks, then a sign or "$", then digits up to the end.
 * ParseInteger answers nothing for a bad key, and ToInteger turns that into a ConversionError.
 */
#include "engine/integer_conversion.h"

#include "engine/conversion_error.h"

namespace velmora {
namespace {

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (base == 16 && c >= 'A' && c <= 'F') v = c - 'A' + 10;
  else if (base == 16 && c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v;
}

}  // namespace

std::optional<std::int32_t> ParseInteger(std::string_view key) {
  std::size_t i = 0;
  while (i < key.size() && key[i] == ' ') ++i;
  bool negative = false;
  int base = 10;
  if (i < key.size() && key[i] == '$') {
    base = 16;
    ++i;
  } else if (i < key.size() && (key[i] == '+' || key[i] == '-')) {
    negative = key[i] == '-';
    ++i;
  }
  // Catches an empty key, blanks alone, and a sign or "$" with no digit after it.
  if (i == key.size()) return std::nullopt;
  // Gathered as a magnitude so that the most negative value still fits.
  std::int64_t magnitude = 0;
  for (; i < key.size(); ++i) {
    const int v = DigitValue(key[i], base);
    if (v < 0) return std::nullopt;
    magnitude = magnitude * base + v;
    // Checked at each digit, so a long key cannot overflow the 64-bit magnitude.
    if (magnitude > (base == 16 ? 0xFFFFFFFFLL : 0x80000000LL)) return std::nullopt;
  }
  // Hexadecimal digits give the bit pattern, so "$FFFFFFFF" is -1.
  if (base == 16) return static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
  if (negative) return static_cast<std::int32_t>(-magnitude);
  // 2147483648 passes the loop's limit but fits only with a minus sign.
  if (magnitude > 0x7FFFFFFFLL) return std::nullopt;
  return static_cast<std::int32_t>(magnitude);
}

std::int32_t ToInteger(std::string_view key) {
  const std::optional<std::int32_t> number = ParseInteger(key);
  if (!number) throw ConversionError(key);
  return *number;
}

}  // namespace velmora
