#include "display/display_text.h"

#include "display/icu_cp932.h"
#include "display/visible_text.h"
#include "engine/error.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace velmora {

std::string DisplayText(std::string_view cp932) { return DecodeInPieces(cp932, std::size_t{1} << 20); }

std::string DisplayExcerpt(std::string_view cp932, std::size_t bytes) {
  if (cp932.size() <= bytes) return DisplayText(cp932);
  // Cut between characters: a lead byte takes the byte after it.
  std::size_t cut = 0;
  while (cut < bytes) {
    const auto b = static_cast<unsigned char>(cp932[cut]);
    const std::size_t step = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
    if (cut + step > bytes) break;
    cut += step;
  }
  return DisplayText(cp932.substr(0, cut)) + "\u2026 (" + std::to_string(cp932.size()) + " bytes)";
}

std::string DecodeInPieces(std::string_view cp932, std::size_t piece) {
  // Bytes below 0x80 are themselves in code page 932.
  if (IsAscii(cp932)) return std::string(cp932);
  UConverter* conv = icu::Cp932Decoder();
  ucnv_resetToUnicode(conv);
  // ICU counts in 32 bits, so a text is fed to it a piece at a time; the
  // converter keeps a lead byte that ends one piece for the next. A byte
  // gives one code unit at most, and one more may wait from the piece before.
  std::vector<UChar> units(std::min(piece, cp932.size()) + 2);
  std::string utf8;
  utf8.reserve(cp932.size() + cp932.size() / 2);
  std::string piece_utf8;
  const char* source = cp932.data();
  const char* const end = source + cp932.size();
  for (;;) {
    const char* const stop = source + std::min<std::size_t>(piece, static_cast<std::size_t>(end - source));
    const bool last = stop == end;
    UChar* target = units.data();
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(conv, &target, units.data() + units.size(), &source, stop, nullptr, last, &err);
    const bool full = err == U_BUFFER_OVERFLOW_ERROR;  // more to give from this piece
    if (U_FAILURE(err) && !full) throw Error(std::string("CP932 decoding failed: ") + u_errorName(err));
    const auto count = static_cast<int32_t>(target - units.data());
    for (UChar* u = units.data(); u != target; ++u) *u = icu::UndoControlSwap(*u);
    piece_utf8.resize(static_cast<std::size_t>(count) * 3);
    int32_t bytes = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8WithSub(piece_utf8.data(), static_cast<int32_t>(piece_utf8.size()), &bytes, units.data(), count, 0xFFFD,
                       nullptr, &err);
    if (U_FAILURE(err)) throw Error(std::string("UTF-8 encoding failed: ") + u_errorName(err));
    utf8.append(piece_utf8.data(), static_cast<std::size_t>(bytes));
    if (last && source == end && !full) break;
  }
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
  return TerminalSafe(text);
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
