#pragma once

#include <string_view>

class QWidget;

namespace velmora {

// The caption of both boxes: the application's title, not the window's.
inline constexpr char kAppTitle[] = "Velmora";

// The modal message box: no icon, one OK button that Enter and Esc close.
void ShowMessageBox(std::string_view cp932_text);
// The modal error box for an error's message, with its full stop.
void ShowErrorBox(std::string_view cp932_message);

}  // namespace velmora
