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
