#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string_view>

namespace velmora {

class DesignScale;

// The caption of both boxes and of the task-bar button: the application's
// title, not the window's.
inline constexpr wchar_t kAppTitle[] = L"Velmora";

// The message box, modal and owned by `owner`: no icon, the text in a
// word-wrapping label at most half the screen wide, one "OK" button that
// Enter and Esc close as well as a click, centred on the screen. Shown in
// `font`, laid out at `scale`; returns once the reader has closed it.
void ShowMessageBox(HWND owner, HFONT font, const DesignScale& scale, std::string_view cp932_text);
// The error box: the message box with the system's error icon beside the
// box's text (the error's message with its full stop, as RunGuarded gives
// it) and its sound. Not the system's MessageBoxW, whose message font need
// not have Japanese (a Wine prefix's Tahoma has none, and Wine links no font
// to it), where the window's font shows every text the window does.
void ShowErrorBox(HWND owner, HFONT font, const DesignScale& scale, std::string_view cp932_text);

// The message box's own controls, for those who close it.
inline constexpr int kMessageTextId = 100;

}  // namespace velmora
