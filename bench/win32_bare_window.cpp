// velmora-bare-window.exe: the reader's window with the same controls, font
// and menu, and nothing else: no engine, no story, no application window.
// What velmora.exe's start-up is measured against (win32_start_bench.cpp).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <commctrl.h>

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // Posting the quit message is what makes GetMessageW return 0 and ends the loop in wWinMain;
  // without it the process would outlive its window.
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, w, l);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = WindowProc;
  type.hInstance = instance;
  // A system colour passed as a class brush needs the added 1, so that colour index 0 is not taken
  // for a null brush.
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  type.lpszClassName = L"Bare";
  ::RegisterClassExW(&type);
  const HMENU bar = ::CreateMenu();
  const HMENU file = ::CreatePopupMenu();
  ::AppendMenuW(file, MF_STRING, 100, L"end...");
  ::AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(file), L"file");
  const int width = 460, height = 280;
  // Centred on the screen: at 1024 by 768 the corner lies at 282, 244. Without WS_VISIBLE the
  // window stays hidden until ShowWindow, by which time its controls and their font are in place.
  const HWND window = ::CreateWindowExW(
      0, L"Bare", L"velmora", WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
      (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr, bar, instance, nullptr);
  // A negative height asks for characters 12 units high, where a positive one would set the height
  // of the whole cell.
  const HFONT font = ::CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Yu Gothic UI");
  const HWND memo = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_EDITW, L"Memo_desktop",
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, 5, 5, 442, 199,
                                      window, nullptr, instance, nullptr);
  // For a drop-down list the height of 120 takes in the opened list, not just the closed box.
  const HWND list = ::CreateWindowExW(0, WC_COMBOBOXW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 5,
                                      209, 145, 120, window, nullptr, instance, nullptr);
  ::SendMessageW(memo, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ::SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ::ShowWindow(window, SW_SHOWNORMAL);
  MSG message{};
  // GetMessageW returns -1 on an error, so the test is for more than 0 rather than for non-zero,
  // which would keep looping.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
