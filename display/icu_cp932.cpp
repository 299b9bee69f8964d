#include "display/icu_cp932.h"

#include "engine/error.h"

#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/utypes.h>
#include <memory>
#include <string>

namespace velmora {
namespace icu {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenCp932() {
  UErrorCode err = U_ZERO_ERROR;
  Converter c(ucnv_open("windows-31j", &err));
  if (U_FAILURE(err)) throw Error(std::string("ICU has no windows-31j converter: ") + u_errorName(err));
  return c;
}

// Every byte sequence the code page cannot map becomes one U+FFFD, so a
// damaged file shows where it is damaged and nothing around it is lost.
void ReplaceWithFffd(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                     UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  static const UChar kReplacement[] = {0xFFFD};
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, kReplacement, 1, 0, err);
}

}  // namespace

UConverter* Cp932Decoder() {
  thread_local Converter converter = [] {
    Converter c = OpenCp932();
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setToUCallBack(c.get(), ReplaceWithFffd, nullptr, nullptr, nullptr, &err);
    return c;
  }();
  return converter.get();
}

UConverter* Cp932Encoder() {
  thread_local Converter converter = OpenCp932();
  return converter.get();
}

}  // namespace icu

}  // namespace velmora
