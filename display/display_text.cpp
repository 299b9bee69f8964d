#include "display/display_text.h"

#include "display/icu_cp932.h"
#include "engine/error.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace velmora {

std::string DisplayText(std::string_view cp932) {
  // Bytes below 0x80 are themselves in code page 932.
  if (IsAscii(cp932)) return std::string(cp932);
  UConverter* conv = icu::Cp932Decoder();
  ucnv_resetToUnicode(conv);
  // One code unit per byte at most, as every CP932 character is one or two bytes.
  std::vector<UChar> utf16(cp932.size() + 1);
  UErrorCode err = U_ZERO_ERROR;
  const int32_t units = ucnv_toUChars(conv, utf16.data(), static_cast<int32_t>(utf16.size()), cp932.data(),
                                      static_cast<int32_t>(cp932.size()), &err);
  if (U_FAILURE(err)) throw Error(std::string("CP932 decoding failed: ") + u_errorName(err));
  for (int32_t i = 0; i < units; ++i)
    utf16[static_cast<std::size_t>(i)] = icu::UndoControlSwap(utf16[static_cast<std::size_t>(i)]);
  std::string utf8(static_cast<std::size_t>(units) * 3, '\0');
  int32_t bytes = 0;
  err = U_ZERO_ERROR;
  u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &bytes, utf16.data(), units, 0xFFFD, nullptr,
                     &err);
  if (U_FAILURE(err)) throw Error(std::string("UTF-8 encoding failed: ") + u_errorName(err));
  utf8.resize(static_cast<std::size_t>(bytes));
  return utf8;
}

std::string ControlText(std::string_view cp932) {
  const std::string utf8 = DisplayText(cp932);
  std::string text;
  text.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '\r') {
      text.push_back('\n');
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else if (c == '\0') {
      text.append(kNulMark);
    } else {
      text.push_back(c);
    }
  }
  return text;
}

std::string TerminalText(std::string_view cp932) {
  const std::string utf8 = DisplayText(cp932);
  std::string text;
  text.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    text.push_back(utf8[i]);
  }
  return text;
}

bool IsAscii(std::string_view bytes) {
  // Eight bytes at a time: a byte from 0x80 up has its top bit set.
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    any |= word;
  }
  for (; i < bytes.size(); ++i) any |= static_cast<unsigned char>(bytes[i]);
  return (any & 0x8080808080808080ull) == 0;
}

bool HasInvalidCp932(std::string_view cp932) {
  return !IsAscii(cp932) && DisplayText(cp932).find("\xEF\xBF\xBD") != std::string::npos;
}

}  // namespace velmora
