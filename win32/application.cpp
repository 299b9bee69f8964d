#include "win32/application.h"

#include "win32/boxes.h"
#include "win32/reader_icon.h"

namespace velmora {
namespace {

constexpr wchar_t kClassName[] = L"Velmora";

LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // Picked from the task bar, the application hands the activation on to
  // the window it owns, which the reader works in.
  if (message == WM_ACTIVATE && LOWORD(w) != WA_INACTIVE) {
    const HWND owned = ::GetWindow(window, GW_ENABLEDPOPUP);
    const HWND main = ::FindWindowExW(nullptr, nullptr, L"Tdesktop", nullptr);
    const HWND target = owned != nullptr ? owned : main;
    if (target != nullptr && ::GetWindow(target, GW_OWNER) == window) {
      ::SetActiveWindow(target);
      return 0;
    }
  }
  return ::DefWindowProcW(window, message, w, l);
}

}  // namespace

void GiveReaderIcon(WNDCLASSEXW& type) {
  const auto icon = [&](int width, int height) {
    return static_cast<HICON>(::LoadImageW(type.hInstance, MAKEINTRESOURCEW(VELMORA_READER_ICON), IMAGE_ICON,
                                           ::GetSystemMetrics(width), ::GetSystemMetrics(height), 0));
  };
  type.hIcon = icon(SM_CXICON, SM_CYICON);
  type.hIconSm = icon(SM_CXSMICON, SM_CYSMICON);
}

HWND CreateApplicationWindow() {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = ApplicationProc;
  type.hInstance = ::GetModuleHandleW(nullptr);
  type.lpszClassName = kClassName;
  GiveReaderIcon(type);
  ::RegisterClassExW(&type);
  // No size at all, in the middle of the screen: visible, so that it has
  // its button, but nothing of it shows.
  const HWND window =
      ::CreateWindowExW(0, kClassName, kAppTitle, WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                        ::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                        nullptr, type.hInstance, nullptr);
  ::ShowWindow(window, SW_SHOWNORMAL);
  return window;
}

int RunMessageLoop(HWND main_window) {
  MSG message{};
  int got;
  while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) {
    if (::IsWindow(main_window) && ::IsDialogMessageW(main_window, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return got < 0 ? 1 : static_cast<int>(message.wParam);
}

}  // namespace velmora
