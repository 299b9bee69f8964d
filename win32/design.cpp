#include "win32/design.h"

#include <algorithm>
#include <vector>

namespace velmora {
namespace {

constexpr wchar_t kDesignFace[] = L"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF";  // ＭＳ Ｐゴシック
// The same face as a Windows that is not Japanese names it.
constexpr wchar_t kDesignFaceLatin[] = L"MS PGothic";
// The proportional Gothic faces to try first where the design face is
// missing: the one every Windows from 10 on has, then those of older
// Windows and of the free Japanese fonts.
constexpr const wchar_t* kGothicFaces[] = {L"Yu Gothic UI", L"Meiryo UI", L"MS UI Gothic", L"IPAPGothic",
                                           L"VL PGothic",   L"IPAexGothic", L"Noto Sans CJK JP"};

// What a page must be able to show: every printable ASCII character, the
// kana and kanji of a Japanese text, 〓 for a NUL byte.
std::wstring PageCharacters() {
  std::wstring text;
  for (wchar_t c = 0x21; c < 0x7F; ++c) text.push_back(c);
  text += L"\u3042\u30A2\uFF71\u6F22\uFF2D\u3013";  // あアｱ漢Ｍ〓
  return text;
}
int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

int CALLBACK ListFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM faces) {
  auto& list = *reinterpret_cast<std::vector<std::wstring>*>(faces);
  // Outline faces only, and not the ones turned for vertical text.
  if ((type & TRUETYPE_FONTTYPE) != 0 && font->lfFaceName[0] != L'@') list.emplace_back(font->lfFaceName);
  return 1;
}

HFONT FaceFont(int text_height, const std::wstring& face) {
  return ::CreateFontW(-text_height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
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
  // Copies at most one character less than the field holds, leaving the zero terminator in place.
  face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  const HDC screen = ::GetDC(nullptr);
  ::EnumFontFamiliesExW(screen, &wanted, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, screen);
  return found;
}

FaceFit FitOfFace(const std::wstring& face, int text_height) {
  FaceFit fit;
  const HDC screen = ::GetDC(nullptr);
  const HFONT font = FaceFont(text_height, face);
  const HGDIOBJ old = ::SelectObject(screen, font);
  wchar_t drawn[LF_FACESIZE] = {};
  ::GetTextFaceW(screen, LF_FACESIZE, drawn);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(screen, &metrics);
  // A face asked for by name may be drawn by another; the bit says "not fixed".
  fit.installed = face == drawn;
  fit.proportional = (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0;
  const std::wstring text = PageCharacters();
  std::vector<WORD> glyphs(text.size());
  ::GetGlyphIndicesW(screen, text.c_str(), static_cast<int>(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
  fit.every_character = std::none_of(glyphs.begin(), glyphs.end(), [](WORD g) { return g == 0xFFFF; });
  ::SelectObject(screen, old);
  ::DeleteObject(font);
  ::ReleaseDC(nullptr, screen);
  return fit;
}

std::wstring ChooseFace(int text_height) {
  // One enumeration of the Japanese faces installed, and a look at a face
  // only where it is installed: start-up pays for little more.
  std::vector<std::wstring> installed;
  LOGFONTW japanese{};
  japanese.lfCharSet = SHIFTJIS_CHARSET;
  const HDC screen = ::GetDC(nullptr);
  ::EnumFontFamiliesExW(screen, &japanese, ListFace, reinterpret_cast<LPARAM>(&installed), 0);
  ::ReleaseDC(nullptr, screen);
  const auto has = [&](const wchar_t* face) { return std::find(installed.begin(), installed.end(), face) != installed.end(); };
  if (has(kDesignFace) || has(kDesignFaceLatin)) return kDesignFace;
  std::vector<std::wstring> faces;
  for (const wchar_t* face : kGothicFaces) {
    if (has(face)) faces.emplace_back(face);
  }
  faces.insert(faces.end(), installed.begin(), installed.end());
  for (const std::wstring& face : faces) {
    const FaceFit fit = FitOfFace(face, text_height);
    if (fit.installed && fit.proportional && fit.every_character) return face;
  }
  return kGothicFaces[0];
}

HFONT CreateWindowFont(const DesignScale& scale) {
  static const std::wstring face = ChooseFace(scale.text_height());
  return FaceFont(scale.text_height(), face);
}

}  // namespace velmora
