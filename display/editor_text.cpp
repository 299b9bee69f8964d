#include "display/editor_text.h"

#include "display/display_text.h"
#include "display/icu_cp932.h"
#include "engine/error.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace velmora {
namespace {

// Where the encoder's output starts and what it could not encode.
struct EncodeContext {
  const char* begin;
  std::vector<Unencodable>* unencodable;
};

// A character with no CP932 form becomes '?', and its place is kept.
void MarkUnencodable(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32 code_point,
                     UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  const auto* c = static_cast<const EncodeContext*>(context);
  c->unencodable->push_back(
      Unencodable{static_cast<std::size_t>(args->target - c->begin), static_cast<char32_t>(code_point)});
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, err);
}

}  // namespace

Cp932Bytes EncodeCp932(std::string_view utf8) {
  Cp932Bytes out;
  if (IsAscii(utf8)) {
    out.bytes.assign(utf8);
    return out;
  }
  std::vector<UChar> utf16(utf8.size() + 1);
  int32_t units = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &units, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) throw Error(std::string("UTF-8 decoding failed: ") + u_errorName(err));
  for (int32_t i = 0; i < units; ++i) {
    utf16[static_cast<std::size_t>(i)] = icu::DoControlSwap(utf16[static_cast<std::size_t>(i)]);
  }
  UConverter* conv = icu::Cp932Encoder();
  ucnv_resetFromUnicode(conv);
  // At most two bytes per code unit.
  out.bytes.resize(2 * static_cast<std::size_t>(units));
  EncodeContext context{out.bytes.data(), &out.unencodable};
  err = U_ZERO_ERROR;
  ucnv_setFromUCallBack(conv, MarkUnencodable, &context, nullptr, nullptr, &err);
  char* target = out.bytes.data();
  const UChar* source = utf16.data();
  ucnv_fromUnicode(conv, &target, out.bytes.data() + out.bytes.size(), &source, utf16.data() + units, nullptr, true,
                   &err);
  if (U_FAILURE(err)) throw Error(std::string("CP932 encoding failed: ") + u_errorName(err));
  out.bytes.resize(static_cast<std::size_t>(target - out.bytes.data()));
  return out;
}

std::vector<Cp932Character> Cp932Characters(std::string_view cp932) {
  std::vector<Cp932Character> chars;
  chars.reserve(cp932.size());
  if (IsAscii(cp932)) {
    for (std::uint32_t i = 0; i < cp932.size(); ++i) chars.push_back({i, static_cast<unsigned char>(cp932[i])});
    return chars;
  }
  UConverter* conv = icu::Cp932Decoder();
  ucnv_resetToUnicode(conv);
  std::vector<UChar> utf16(cp932.size() + 1);
  std::vector<int32_t> offsets(cp932.size() + 1);
  UChar* target = utf16.data();
  const char* source = cp932.data();
  UErrorCode err = U_ZERO_ERROR;
  ucnv_toUnicode(conv, &target, utf16.data() + utf16.size(), &source, cp932.data() + cp932.size(), offsets.data(), true,
                 &err);
  if (U_FAILURE(err)) throw Error(std::string("CP932 decoding failed: ") + u_errorName(err));
  const auto units = static_cast<std::size_t>(target - utf16.data());
  for (std::size_t i = 0; i < units; ++i) {
    char32_t c = icu::UndoControlSwap(utf16[i]);
    if (U16_IS_LEAD(utf16[i]) && i + 1 < units && U16_IS_TRAIL(utf16[i + 1])) {
      c = static_cast<char32_t>(U16_GET_SUPPLEMENTARY(utf16[i], utf16[i + 1]));
      ++i;
    }
    chars.push_back({static_cast<std::uint32_t>(offsets[i - (c > 0xFFFF ? 1 : 0)]), c});
  }
  return chars;
}

std::size_t Cp932CharacterCount(std::string_view cp932) {
  if (IsAscii(cp932)) return cp932.size();
  // A character is a code point of the text as shown, which DisplayText
  // decodes a piece at a time; UTF-8 starts each with a byte not 10xxxxxx.
  const std::string shown = DisplayText(cp932);
  return static_cast<std::size_t>(
      std::count_if(shown.begin(), shown.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace velmora
