#include "tools/shown_text.h"

#include "engine/display_text.h"

namespace velmora {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

bool IsAscii(std::string_view bytes) {
  unsigned char any = 0;
  for (const char c : bytes) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// The code page swaps a few control bytes (0x1A, 0x1C, 0x7F), so only printable
// ASCII and the usual blanks pass through undecoded.
bool DecodesToItself(std::string_view bytes) {
  for (const char c : bytes) {
    if ((c < 0x20 || c > 0x7E) && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

std::string Shown(std::string_view cp932) { return DecodesToItself(cp932) ? std::string(cp932) : DisplayText(cp932); }

bool HasInvalidCp932(std::string_view cp932) {
  return !IsAscii(cp932) && DisplayText(cp932).find(kReplacement) != std::string::npos;
}

}  // namespace velmora
