#pragma once

#include <string_view>

class QWidget;

namespace velmora {

// The caption of both boxes: the application's title, not the window's.
inline constexpr char kAppTitle[] = "Velmora";

// Both boxes are owned by `owner`, the reader's window (none only in tests):
// window managers then keep them over it and give them no task-bar button of
// their own, and minimising the window takes the box along.

// The modal message box: no icon, one OK button that Enter and Esc close.
void ShowMessageBox(QWidget* owner, std::string_view cp932_text);
// The modal error box for an error's message, with its full stop.
void ShowErrorBox(QWidget* owner, std::string_view cp932_message);

}  // namespace velmora
