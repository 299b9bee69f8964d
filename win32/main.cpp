// velmora.exe: the reader on Windows.
#include "win32/application.h"
#include "win32/tdesktop.h"

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  // The order matters: this window must exist to own the main one, whose class must be registered
  // before its constructor creates it.
  const HWND application = velmora::CreateApplicationWindow();
  velmora::Tdesktop::Register();
  velmora::Tdesktop window(application);
  window.Show();
  return velmora::RunMessageLoop(window.handle());
}
