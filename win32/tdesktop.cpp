#include "win32/tdesktop.h"

#include "display/memo_text.h"
#include "engine/error.h"
#include "form/form_layout.h"
#include "win32/application.h"
#include "win32/boxes.h"
#include "win32/win_text.h"

#include <commctrl.h>

#include <optional>

namespace velmora {

Tdesktop* desktop = nullptr;

namespace {

constexpr COLORREF kSilver = RGB(192, 192, 192);  // clSilver
// The window's style: a sizeable frame and a title bar with no system menu,
// so no icon and no minimise, maximise or close button.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_CLIPCHILDREN;

// The text area keeps the keys a text area takes, but not Tab: Tab moves on
// to the list, as the form's tab order has it. Coming back by Tab or
// Shift+Tab keeps the caret where it was rather than selecting the page,
// which one keystroke would then replace.
// Whatever the control has just drawn, its U+FFFD are drawn again over it:
// it draws in answer to many messages, not only to WM_PAINT.
LRESULT CALLBACK MemoProc(HWND memo, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR window) {
  if (message == WM_GETDLGCODE) {
    LRESULT code = ::DefSubclassProc(memo, message, w, l) & ~DLGC_HASSETSEL;
    const auto* key = reinterpret_cast<const MSG*>(l);
    if (key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_TAB) {
      code &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    }
    return code;
  }
  static bool painting = false;  // the messages the painting sends draw nothing
  const LRESULT result = ::DefSubclassProc(memo, message, w, l);
  if (!painting && message != WM_NCDESTROY && message != WM_NCHITTEST && message != WM_SETCURSOR) {
    painting = true;
    reinterpret_cast<Tdesktop*>(window)->PaintMemoMarks();
    painting = false;
  }
  return result;
}

// The wheel is the page's until the reader has put the focus on the list:
// scrolling over the window never takes a choice by itself. F10 and Alt alone
// go on to the menu bar from the list as from the text area: a combo box
// keeps every system key for itself (it needs Alt with an arrow).
LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
  if (message == WM_MOUSEWHEEL && ::GetFocus() != list && !::SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0)) return 0;
  if (message == WM_SYSKEYDOWN && (w == VK_F10 || w == VK_MENU)) return ::DefWindowProcW(list, message, w, l);
  return ::DefSubclassProc(list, message, w, l);
}

HWND Control(HWND parent, const wchar_t* kind, const wchar_t* text, DWORD style, DWORD extended, const RECT& bounds,
             HFONT font) {
  const HWND control = ::CreateWindowExW(extended, kind, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, bounds.left,
                                         bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                                         nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

}  // namespace

void Tdesktop::Register() {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = WindowProc;
  type.hInstance = ::GetModuleHandleW(nullptr);
  type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);  // clBtnFace
  type.lpszClassName = kClassName;
  GiveReaderIcon(type);
  ::RegisterClassExW(&type);
}

Tdesktop::Tdesktop(HWND application, std::string working_folder, int pixels_per_inch)
    : scale_(pixels_per_inch > 0 ? pixels_per_inch : ScreenPixelsPerInch()),
      font_(CreateWindowFont(scale_)),
      marks_(font_),
      silver_(::CreateSolidBrush(kSilver)),
      story_(std::move(working_folder)),
      engine_(*this, story_) {
  desktop = this;
  const RECT design = ToRect(scale_.Bounds(FormDesign::kWindow));
  CreateMenu();
  window_ = ::CreateWindowExW(0, kClassName, L"velmora", kStyle, design.left, design.top, design.right - design.left,
                              design.bottom - design.top, application, MainMenu, ::GetModuleHandleW(nullptr), this);
  CreateControls();
  Guarded([this] { FormCreate(); });
}

Tdesktop::~Tdesktop() {
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
  ::DeleteObject(font_);
  ::DeleteObject(silver_);
  if (desktop == this) desktop = nullptr;
}

// The form's controls at their drawn bounds, grown with the screen.
void Tdesktop::CreateControls() {
  Memo_desktop = Control(window_, WC_EDITW, L"Memo_desktop", ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL,
                         WS_EX_CLIENTEDGE, ToRect(scale_.Bounds(FormDesign::kMemo)), font_);
  // No limit to what the reader may type: the next move replaces it anyway.
  ::SendMessageW(Memo_desktop, EM_SETLIMITTEXT, 0, 0);
  ::SetWindowSubclass(Memo_desktop, MemoProc, 0, reinterpret_cast<DWORD_PTR>(this));

  RECT list = ToRect(scale_.Bounds(FormDesign::kList));
  // The height given is the open list's; the closed list is as tall as the
  // platform makes it for the font, as the form's was (20 with the design
  // face at 96 pixels per inch).
  const int rows = scale_.Bound(FormDesign::kItemHeight);
  list.bottom += rows * FormDesign::kVisibleItems;
  // Its rows drawn by the window (DrawItem), their height the design's.
  ComboBox_name = Control(window_, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL,
                          0, list, font_);
  ::SendMessageW(ComboBox_name, CB_SETMINVISIBLE, FormDesign::kVisibleItems, 0);
  ::SetWindowSubclass(ComboBox_name, ListProc, 0, 0);

  ::SetFocus(Memo_desktop);
}

void Tdesktop::MeasureItem(MEASUREITEMSTRUCT& item) const {
  // The closed list keeps the height the platform gives it for the font.
  if (item.itemID != static_cast<UINT>(-1)) item.itemHeight = static_cast<UINT>(scale_.Bound(FormDesign::kItemHeight));
}

// A row as the list draws its own: the selection's colours, the focus's
// dotted frame, the name from a little inside the left edge.
void Tdesktop::DrawItem(const DRAWITEMSTRUCT& item) {
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  if (item.itemID != static_cast<UINT>(-1)) {
    const auto index = static_cast<WPARAM>(item.itemID);
    std::wstring name(static_cast<std::size_t>(::SendMessageW(ComboBox_name, CB_GETLBTEXTLEN, index, 0)) + 1, L'\0');
    name.resize(static_cast<std::size_t>(
        ::SendMessageW(ComboBox_name, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(name.data()))));
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    ::SetTextColor(item.hDC, ::GetSysColor(disabled ? COLOR_GRAYTEXT
                                                    : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    marks_.DrawRow(item.hDC, item.rcItem, item.rcItem.left + 2, name);
  }
  if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) {
    ::DrawFocusRect(item.hDC, &item.rcItem);
  }
}

void Tdesktop::PaintMemoMarks() {
  if (memo_marks_) marks_.PaintOver(Memo_desktop);
}

void Tdesktop::CreateMenu() {
  MainMenu = ::CreateMenu();
  const HMENU file_select = ::CreatePopupMenu();
  ::AppendMenuW(file_select, MF_STRING, kEndSelectId, L"end...");
  ::AppendMenuW(MainMenu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(file_select), L"file");
}

template <typename Body>
void Tdesktop::Guarded(Body&& body) {
  if (const std::optional<ErrorBox> box = RunGuarded(body)) ShowErrorBox(window_, font_, scale_, box->text);
}

void Tdesktop::FormCreate() {
  SetOuterSize(FormDesign::kWindow.width, FormDesign::kWindow.height);
  engine_.Start();
}

void Tdesktop::FormResize() {
  RECT client{};
  ::GetClientRect(desktop->window_, &client);
  const FormLayout layout = LayOutForm(client.right, client.bottom, desktop->scale_);
  ::SetWindowPos(Memo_desktop, nullptr, layout.memo.left, layout.memo.top, layout.memo.width, layout.memo.height,
                 SWP_NOZORDER);
  // Drawn afresh where it lands: the picture copied from its old place is not
  // always the list's (under Wine, a blank field with no button).
  ::SetWindowPos(ComboBox_name, nullptr, layout.list.left, layout.list.top, 0, 0,
                 SWP_NOZORDER | SWP_NOSIZE | SWP_NOCOPYBITS);
}

void Tdesktop::ComboBox_nameChange() { engine_.TakeEntry(); }

void Tdesktop::end_selectClick() { ::DestroyWindow(window_); }

void Tdesktop::Show() {
  // Centred on the screen at its outer size, as the form is placed when shown.
  RECT outer{};
  ::GetWindowRect(window_, &outer);
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  ::SetWindowPos(window_, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
  ::ShowWindow(window_, SW_SHOWNORMAL);
  // The reader just started it: it comes up in front, even where the last
  // window in front has only just gone.
  ::SetForegroundWindow(window_);
  ::UpdateWindow(window_);
  Guarded([this] { FormResize(); });
  ::SetFocus(Memo_desktop);
}

void Tdesktop::SetOuterSize(int width, int height) {
  ::SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CALLBACK Tdesktop::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Tdesktop*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Tdesktop*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(window, message, w, l);
  return self->Dispatch(window, message, w, l);
}

LRESULT Tdesktop::Dispatch(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_SIZE:
      // Not while minimised: the layout keeps the size of the normal window.
      if (w != SIZE_MINIMIZED && ComboBox_name != nullptr) Guarded([this] { FormResize(); });
      return 0;
    case WM_MEASUREITEM:
      MeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(l));
      return TRUE;
    case WM_DRAWITEM:
      DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(w) == EN_SETFOCUS || HIWORD(w) == CBN_SETFOCUS) focus_ = reinterpret_cast<HWND>(l);
      // What the reader types or pastes may hold U+FFFD.
      if (reinterpret_cast<HWND>(l) == Memo_desktop && HIWORD(w) == EN_CHANGE) memo_marks_ = marks_.drawn();
      if (reinterpret_cast<HWND>(l) == ComboBox_name && HIWORD(w) == CBN_SELCHANGE) {
        Guarded([this] { ComboBox_nameChange(); });
      } else if (l == 0 && HIWORD(w) == 0 && LOWORD(w) == kEndSelectId) {
        Guarded([this] { end_selectClick(); });
      }
      return 0;
    case WM_CTLCOLOREDIT:
      if (reinterpret_cast<HWND>(l) == Memo_desktop) {
        const auto dc = reinterpret_cast<HDC>(w);
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        ::SetBkColor(dc, kSilver);
        return reinterpret_cast<LRESULT>(silver_);
      }
      break;
    case WM_ACTIVATE:
      // The control that had the focus has it again, as when a box closes.
      if (LOWORD(w) != WA_INACTIVE && HIWORD(w) == 0) {
        ::SetFocus(focus_ != nullptr ? focus_ : Memo_desktop);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      ::SetFocus(focus_ != nullptr ? focus_ : Memo_desktop);
      return 0;
    case WM_DESTROY:
      window_ = nullptr;
      // Closing the main window ends the application.
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, w, l);
}

void Tdesktop::SetMemoText(std::string_view text) {
  // An edit control lays out a line whole: long lines go in as the Linux window shows them, in pieces.
  const std::u16string shown = MemoText(text, MemoLineEnds{u"\r\n", u'\0', 512});
  // Before the text goes in, which draws it, and after, since an edit control
  // may say the text changed as the reader's typing does.
  const bool marks = marks_.drawn() && shown.find(kReplacementCharacter) != shown.npos;
  memo_marks_ = marks;
  ::SetWindowTextW(Memo_desktop, std::wstring(shown.begin(), shown.end()).c_str());
  memo_marks_ = marks;
}

void Tdesktop::ClearNames() {
  ::SendMessageW(ComboBox_name, CB_RESETCONTENT, 0, 0);
  names_.clear();
}

void Tdesktop::AppendName(std::string_view name) {
  ::SendMessageW(ComboBox_name, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ControlWide(name).c_str()));
  names_.emplace_back(name);
}

std::string Tdesktop::NamesText() const {
  const int index = NamesIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= names_.size()) return {};
  return names_[static_cast<std::size_t>(index)];
}

int Tdesktop::NamesIndex() const { return static_cast<int>(::SendMessageW(ComboBox_name, CB_GETCURSEL, 0, 0)); }

void Tdesktop::ShowMessage(std::string_view text) { ShowMessageBox(window_, font_, scale_, text); }

}  // namespace velmora
