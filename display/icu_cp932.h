#pragma once

// What the display library's CP932 code shares; ICU stays inside display/.
#include <unicode/ucnv.h>

namespace velmora::icu {

// This thread's windows-31j converter, turning every byte sequence it cannot
// map into one U+FFFD.
UConverter* Cp932Decoder();
// This thread's windows-31j converter for encoding; its caller sets what an
// unencodable character becomes.
UConverter* Cp932Encoder();

// ICU's table for this code page trades three control codes around (byte
// 0x1A gives U+001C, 0x1C gives U+007F, 0x7F gives U+001A); code page 932
// itself keeps every byte below 0x80 as it is. The first trades ICU's code
// back, the second makes the code ICU must be given.
inline UChar UndoControlSwap(UChar u) {
  switch (u) {
    case 0x1C:
      return 0x1A;
    case 0x7F:
      return 0x1C;
    case 0x1A:
      return 0x7F;
    default:
      return u;
  }
}
inline UChar DoControlSwap(UChar u) {
  switch (u) {
    case 0x1A:
      return 0x1C;
    case 0x1C:
      return 0x7F;
    case 0x7F:
      return 0x1A;
    default:
      return u;
  }
}

}  // namespace velmora::icu
