#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "form/design_scale.h"
#include "form/form_rect.h"

#include <string>

namespace velmora {

inline RECT ToRect(const FormRect& r) { return {r.left, r.top, r.left + r.width, r.top + r.height}; }

// The screen's pixels per inch, as a program that says it is DPI-aware sees them.
int ScreenPixelsPerInch();

// How well an installed face shows a page of a story at one text height.
struct FaceFit {
  bool installed = false;     // drawn by that face, not one put in its place
  bool proportional = false;  // a monospaced face at this size loses strokes (IPAGothic's "_")
  bool every_character = false;
};
FaceFit FitOfFace(const std::wstring& face, int text_height);

// The face the form asks for, "ＭＳ Ｐゴシック", where it is installed; where it
// is not, the first proportional Japanese face installed that shows a page
// whole: "Yu Gothic UI", which every Windows from 10 on has, before the rest.
// Failing all, "Yu Gothic UI", for the system to put its choice in place of.
// (U+FFFD is drawn whatever the face: see ReplacementMarks.)
std::wstring ChooseFace(int text_height);
// Whether a face by that name is installed for Japanese text.
bool HasFace(const std::wstring& face);

// The window's font: the face above, chosen once a run, in SHIFTJIS_CHARSET,
// its height the scale's text height. Owned by the caller.
HFONT CreateWindowFont(const DesignScale& scale);

}  // namespace velmora
