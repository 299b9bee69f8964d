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

std::string Shown(std::string_view cp932) { return IsAscii(cp932) ? std::string(cp932) : DisplayText(cp932); }

bool HasInvalidCp932(std::string_view cp932) {
  return !IsAscii(cp932) && DisplayText(cp932).find(kReplacement) != std::string::npos;
}

}  // namespace velmora
