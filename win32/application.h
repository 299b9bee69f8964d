#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace velmora {

// The application's own window: never seen, it carries the task-bar button,
// whose text is the application's title "Velmora", and owns the main window,
// whose title bar reads "velmora". Activating it activates the main window.
HWND CreateApplicationWindow();

// Gives a window class of this program the reader's icon, at the sizes the
// system asks for: the task bar, Alt+Tab and a window manager's buttons show it.
void GiveReaderIcon(WNDCLASSEXW& type);

// The platform's message loop until the main window is destroyed, with the
// keyboard's moves between the main window's controls; the status it ended with.
int RunMessageLoop(HWND main_window);

}  // namespace velmora
