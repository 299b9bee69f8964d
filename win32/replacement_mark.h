#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string_view>

namespace velmora {

// U+FFFD, which a damaged byte of a story shows as.
inline constexpr wchar_t kReplacementCharacter = 0xFFFD;

// The resource that holds the reader's own face with U+FFFD
// (win32/replacement_face.py).
inline constexpr int kReplacementFaceResource = 2;

// "�" where the window's face has no glyph for it, as no Japanese face of a
// Wine prefix has, and a control draws in one face with no fallback: each
// U+FFFD is drawn from the reader's own face, loaded for this process alone,
// in the place the control gave the character, so that the controls' layout,
// caret, selection and editing stay theirs.
class ReplacementMarks {
 public:
  // For controls drawn in `font`, which the caller keeps.
  explicit ReplacementMarks(HFONT font);
  ~ReplacementMarks();
  ReplacementMarks(const ReplacementMarks&) = delete;
  ReplacementMarks& operator=(const ReplacementMarks&) = delete;

  // Whether the font lacks U+FFFD, so that the marks are drawn.
  bool drawn() const { return drawn_; }
  // The reader's face at the font's height, made at its first use; nullptr
  // where it cannot be had (the controls then show the font's own box).
  HFONT face();

  // One row of a list: `text` in the font from `x`, each U+FFFD from the
  // reader's face, in the colours set on `dc`, clipped to `row`.
  void DrawRow(HDC dc, const RECT& row, int x, std::wstring_view text);
  // Draws each U+FFFD that the text area `memo` shows over what its font drew
  // for it, in the area's colours or its selection's.
  void PaintOver(HWND memo);

 private:
  HFONT font_;
  bool drawn_;
  bool tried_ = false;
  HFONT face_ = nullptr;
};

}  // namespace velmora
