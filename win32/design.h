#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace velmora {

// The form was drawn at 96 pixels per inch with 12-pixel text. On another
// screen the text grows with the screen's pixels per inch and, once its
// height is no longer 12, every drawn bound grows with the text.
class DesignScale {
 public:
  static constexpr int kDesignPixelsPerInch = 96;
  static constexpr int kDesignTextHeight = 12;

  explicit DesignScale(int pixels_per_inch = kDesignPixelsPerInch);

  int pixels_per_inch() const { return pixels_per_inch_; }
  // The window's text height in pixels.
  int text_height() const { return text_height_; }
  // A drawn length on this screen.
  int Bound(int design) const;
  RECT Bounds(int left, int top, int width, int height) const;

 private:
  int pixels_per_inch_;
  int text_height_;
};

// The screen's pixels per inch, as a program that says it is DPI-aware sees them.
int ScreenPixelsPerInch();

// The face the form asks for, "ＭＳ Ｐゴシック", where it is installed; where it
// is not, "Yu Gothic UI", the proportional Gothic face that every Windows
// from 10 on has (the older Japanese faces come only with Japanese fonts).
std::wstring DesignFace();
// Whether a face by that name is installed for Japanese text.
bool HasFace(const std::wstring& face);

// The window's font: the face above in SHIFTJIS_CHARSET, its height the
// scale's text height. Owned by the caller.
HFONT CreateWindowFont(const DesignScale& scale);

}  // namespace velmora
