#include "win32/design.h"

namespace velmora {
namespace {

constexpr wchar_t kDesignFace[] = L"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF";  // ＭＳ Ｐゴシック
// The same face as a Windows that is not Japanese names it.
constexpr wchar_t kDesignFaceLatin[] = L"MS PGothic";
constexpr wchar_t kSubstituteFace[] = L"Yu Gothic UI";

int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

}  // namespace

int ScreenPixelsPerInch() {
  const HDC screen = ::GetDC(nullptr);
  const int pixels = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return pixels > 0 ? pixels : DesignScale::kDesignPixelsPerInch;
}

bool HasFace(const std::wstring& face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = SHIFTJIS_CHARSET;
  face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  const HDC screen = ::GetDC(nullptr);
  ::EnumFontFamiliesExW(screen, &wanted, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, screen);
  return found;
}

std::wstring DesignFace() {
  static const std::wstring face = HasFace(kDesignFace) || HasFace(kDesignFaceLatin) ? kDesignFace : kSubstituteFace;
  return face;
}

HFONT CreateWindowFont(const DesignScale& scale) {
  return ::CreateFontW(-scale.text_height(), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       DesignFace().c_str());
}

}  // namespace velmora
