/*
 * Builds and runs a modal box whose controls are made at run time. Both public functions fill a
 * MessageBoxData and hand it to ShowBox, which passes its address through the dialog call to
 * MessageBoxProc. On WM_INITDIALOG that procedure has LayOut create the controls, measure the text
 * and size the box around it. The data is borrowed throughout and has to live until the dialog
 * call returns, which it does only once the box is closed.
 */
#include "win32/boxes.h"

#include "win32/design.h"
#include "win32/win_text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Owns only the text; the font, scale and icon belong to others and are not freed here.
struct MessageBoxData {
  std::wstring text;
  HFONT font;
  const DesignScale* scale;
  HICON icon;  // or none
};

// Measures without drawing: DT_CALCRECT only adjusts the rectangle. The other flags match the
// label's wrapping, its unprocessed ampersands and its tabs, so the measured size is the one the
// label needs. The font must be selected first, or the device context's default font would be
// measured.
SIZE TextSize(HWND window, HFONT font, const std::wstring& text, int most_width) {
  const HDC dc = ::GetDC(window);
  const HGDIOBJ old = ::SelectObject(dc, font);
  RECT r{0, 0, most_width, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS);
  ::SelectObject(dc, old);
  ::ReleaseDC(window, dc);
  return {r.right - r.left, r.bottom - r.top};
}

// Creates the control with no size, as LayOut can place it only after measuring. For a child
// window the menu argument carries the control's id.
HWND Child(HWND box, const wchar_t* kind, const std::wstring& text, DWORD style, int id, HFONT font) {
  const HWND child = ::CreateWindowExW(0, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, box,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

// Lays the icon, the label and the button out around the text and centres
// the box on the screen.
void LayOut(HWND box, const MessageBoxData& data) {
  const DesignScale& scale = *data.scale;
  const int margin = scale.Bound(12);
  const int button_width = scale.Bound(75), button_height = scale.Bound(25);
  const int screen_width = ::GetSystemMetrics(SM_CXSCREEN), screen_height = ::GetSystemMetrics(SM_CYSCREEN);
  // These stay zero without an icon, which drops the icon from the sums below.
  int icon_width = 0, icon_height = 0;
  if (data.icon != nullptr) {
    icon_width = ::GetSystemMetrics(SM_CXICON);
    icon_height = ::GetSystemMetrics(SM_CYICON);
    const HWND icon = Child(box, L"STATIC", L"", SS_ICON, -1, data.font);
    ::SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(data.icon), 0);
    ::MoveWindow(icon, margin, margin, icon_width, icon_height, FALSE);
  }
  // With a margin of 12, a 32 by 32 icon and text 100 by 20, the text starts at 2 * 12 + 32 = 56
  // and needs an inner width of 56 - 12 + 100 = 144. The body is 32 high, so the text's top is 12
  // + (32 - 20) / 2 = 18 and the button's is 2 * 12 + 32 = 56.
  const int text_left = icon_width > 0 ? 2 * margin + icon_width : margin;
  const HWND label =
      Child(box, L"STATIC", data.text, SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, kMessageTextId, data.font);
  const HWND ok = Child(box, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, data.font);
  SIZE text = TextSize(box, data.font, data.text, screen_width / 2);
  // Room for the caption beside the title bar's close button.
  const int caption = TextSize(box, data.font, kAppTitle, screen_width).cx + 3 * ::GetSystemMetrics(SM_CXSIZE);
  // The widest of the three needs decides, so a short text still leaves room for the button and
  // the caption.
  const int inner = std::max({static_cast<int>(text_left - margin + text.cx), button_width, caption});
  const int body = std::max(static_cast<int>(text.cy), icon_height);
  // A line beside the icon stands level with its middle.
  const int text_top = margin + (body - static_cast<int>(text.cy)) / 2;
  ::MoveWindow(label, text_left, text_top, inner - (text_left - margin), text.cy, FALSE);
  ::MoveWindow(ok, margin + (inner - button_width) / 2, 2 * margin + body, button_width, button_height, FALSE);
  // The client area, with margins above the body, between body and button, and below the button.
  // The frame and title bar are then added from the box's actual styles, since SetWindowPos takes
  // the outer size.
  RECT outer{0, 0, inner + 2 * margin, body + button_height + 3 * margin};
  ::AdjustWindowRectEx(&outer, static_cast<DWORD>(::GetWindowLongPtrW(box, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(box, GWL_EXSTYLE)));
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  ::SetWindowPos(box, nullptr, (screen_width - width) / 2, (screen_height - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetFocus(ok);
}

INT_PTR CALLBACK MessageBoxProc(HWND box, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_INITDIALOG:
      ::SetWindowTextW(box, kAppTitle);
      LayOut(box, *reinterpret_cast<const MessageBoxData*>(l));
      // Returning TRUE would let the dialog manager choose the focus itself.
      return FALSE;  // the focus is set
    case WM_COMMAND:
      // Esc and the title bar's close button arrive as IDCANCEL, although no control has that id.
      if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
        ::EndDialog(box, LOWORD(w));
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

// An empty dialog template: the box makes its controls itself, in pixels,
// with the window's font rather than a dialog font in points.
std::vector<WORD> BoxTemplate() {
  // The three extra zero words are the empty menu, class and title that must follow the header.
  // The control count also stays zero, so no control entries are expected after them.
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);  // no menu, class or title
  auto* dialog = reinterpret_cast<DLGTEMPLATE*>(words.data());
  dialog->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  dialog->dwExtendedStyle = WS_EX_DLGMODALFRAME;
  return words;
}

void ShowBox(HWND owner, const MessageBoxData& data) {
  const std::vector<WORD> dialog = BoxTemplate();
  ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), owner,
                            MessageBoxProc, reinterpret_cast<LPARAM>(&data));
}

}  // namespace

void ShowMessageBox(HWND owner, HFONT font, const DesignScale& scale, std::string_view cp932_text) {
  // The temporary data lasts until the end of this full expression, and so for as long as the
  // modal box is open.
  ShowBox(owner, {ControlWide(cp932_text), font, &scale, nullptr});
}

void ShowErrorBox(HWND owner, HFONT font, const DesignScale& scale, std::string_view cp932_text) {
  ::MessageBeep(MB_ICONERROR);
  // A system icon loaded this way is shared, so it is not destroyed afterwards.
  ShowBox(owner, {ControlWide(cp932_text), font, &scale, ::LoadIconW(nullptr, IDI_ERROR)});
}

}  // namespace velmora
