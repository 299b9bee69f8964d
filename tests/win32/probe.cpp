// velmora-probe.exe: looks at a running velmora.exe from outside, as a
// screen reader or an automation tool would, for the end-to-end test.
//   velmora-probe state        the reader's windows as one JSON object
//   velmora-probe client W H   sizes the main window so that its client area is W x H
// Exits 1 when there is no main window.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The first call only measures and the second converts. The length is passed explicitly, so no
// terminator is counted, and empty text returns early because the conversion fails on a length of
// zero.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::string Json(const std::wstring& text) {
  std::string out = "\"";
  for (const char c : Utf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Sends WM_GETTEXT itself because GetWindowText does not fetch the text of a control in another
// process.
std::wstring Text(HWND window) {
  const auto size = static_cast<std::size_t>(::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(size + 1, L'\0');
  ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  // The reported length may be larger than the text, so the string is cut at the first null.
  text.resize(std::wcslen(text.c_str()));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, 256);
  return name;
}

// A window's rectangle, relative to `origin`'s client area when given, as "[x, y, w, h]".
std::string Rect(HWND window, HWND origin = nullptr) {
  RECT r{};
  ::GetWindowRect(window, &r);
  // The rectangle is mapped as two points, from screen to client coordinates. With the client area
  // at (100, 120), a window at (110, 150) is reported at 10, 30, its size unchanged.
  if (origin != nullptr) ::MapWindowPoints(HWND_DESKTOP, origin, reinterpret_cast<POINT*>(&r), 2);
  char text[64];
  std::snprintf(text, sizeof text, "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right - r.left, r.bottom - r.top);
  return text;
}

std::string Bool(bool b) { return b ? "true" : "false"; }

HWND MainWindow() { return ::FindWindowW(L"Tdesktop", nullptr); }

// The children of `parent` of class `kind`, in order.
std::vector<HWND> Children(HWND parent, const wchar_t* kind) {
  std::vector<HWND> found;
  // Each search resumes after the child found last; null starts at the first one. Only direct
  // children are looked at.
  for (HWND child = ::FindWindowExW(parent, nullptr, kind, nullptr); child != nullptr;
       child = ::FindWindowExW(parent, child, kind, nullptr)) {
    found.push_back(child);
  }
  return found;
}

std::string List(HWND list) {
  std::string items = "[";
  const auto count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const auto size = static_cast<std::size_t>(::SendMessageW(list, CB_GETLBTEXTLEN, i, 0));
    // The length leaves out the terminator that CB_GETLBTEXT writes, so there is room for one
    // more, which the resize below drops.
    std::wstring item(size + 1, L'\0');
    ::SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
    item.resize(size);
    if (i > 0) items += ", ";
    items += Json(item);
  }
  return items + "]";
}

// The boxes the reader has up: every visible top-level window of its
// process other than its main window and the application's window.
std::string Boxes(HWND main) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(main, &process);
  // EnumWindows hands its callback a single LPARAM and the lambda captures nothing, so the filter
  // values and the result travel in this struct. It outlives the calls, as EnumWindows returns
  // only after the last of them.
  struct Search {
    DWORD process;
    HWND main;
    std::string found;
  } search{process, main, ""};
  ::EnumWindows(
      [](HWND window, LPARAM l) -> BOOL {
        auto* s = reinterpret_cast<Search*>(l);
        DWORD owner_process = 0;
        ::GetWindowThreadProcessId(window, &owner_process);
        // Returning TRUE skips this window and goes on with the next; FALSE would end the
        // enumeration.
        if (owner_process != s->process || window == s->main || !::IsWindowVisible(window)) return TRUE;
        if (ClassOf(window) == L"#32768" || ClassOf(window) == L"ComboLBox") return TRUE;  // a menu, the open list
        RECT r{};
        ::GetWindowRect(window, &r);
        if (r.right - r.left == 0) return TRUE;  // the application's window
        std::string texts = "[";
        // A child without text still adds an empty string, so a text's position in the array is
        // its child's position in the box.
        for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
          if (texts.size() > 1) texts += ", ";
          texts += Json(Text(child));
        }
        if (!s->found.empty()) s->found += ", ";
        s->found += "{\"class\": " + Json(ClassOf(window)) + ", \"caption\": " + Json(Text(window)) +
                    ", \"rect\": " + Rect(window) + ", \"owner\": " + Bool(::GetWindow(window, GW_OWNER) == s->main) +
                    ", \"texts\": " + texts + "]}";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return "[" + search.found + "]";
}

// The rectangle of the reader's visible top-level window of class `kind`
// (an open menu, the open list), or null: menus belong to their process, so
// it is the window that shows one that is looked at.
std::string Popup(HWND main, const wchar_t* kind) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(main, &process);
  // A null parent searches the top-level windows. Other processes may have windows of the same
  // class, so the search goes on until one belongs to the reader and is visible.
  for (HWND menu = ::FindWindowExW(nullptr, nullptr, kind, nullptr); menu != nullptr;
       menu = ::FindWindowExW(nullptr, menu, kind, nullptr)) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(menu, &owner);
    if (owner == process && ::IsWindowVisible(menu)) return Rect(menu);
  }
  return "null";
}

// Gathers everything first and prints once at the end, so a return of 1 leaves standard output
// empty.
int State() {
  const HWND main = MainWindow();
  if (main == nullptr) return 1;
  const std::vector<HWND> edits = Children(main, L"Edit");
  const std::vector<HWND> lists = Children(main, L"ComboBox");
  // Exactly one of each is required, as the first elements are taken as the memo and the list
  // below.
  if (edits.size() != 1 || lists.size() != 1) return 1;
  const HWND memo = edits[0], list = lists[0];
  RECT client{};
  ::GetClientRect(main, &client);
  // The client area's own (0, 0), turned into its place on the screen.
  POINT origin{0, 0};
  ::ClientToScreen(main, &origin);
  const HWND owner = ::GetWindow(main, GW_OWNER);
  GUITHREADINFO gui{};
  // The call fails unless the size is set. The zeroed struct then reports no focus and no active
  // window.
  gui.cbSize = sizeof gui;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(main, nullptr), &gui);
  const HWND focus = gui.hwndFocus;
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(main, GWL_STYLE));
  const bool dropped = ::SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
  // The open list is a top-level window of its own rather than a child of the combo box, so it is
  // looked up by class.
  const std::string drop = dropped ? Popup(main, L"ComboLBox") : "null";
  std::string out = "{";
  // The value must already be JSON, so plain text goes through Json first. The name is written as
  // it is, and a comma goes before every field but the first. The closing brace is added when
  // printing.
  const auto field = [&out](const char* name, const std::string& value) {
    if (out.size() > 1) out += ", ";
    out += '"';
    out += name;
    out += "\": ";
    out += value;
  };
  field("caption", Json(Text(main)));
  field("outer", Rect(main));
  // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
  field("client", "[" + std::to_string(client.right) + ", " + std::to_string(client.bottom) + "]");
  field("origin", "[" + std::to_string(origin.x) + ", " + std::to_string(origin.y) + "]");
  field("screen", "[" + std::to_string(::GetSystemMetrics(SM_CXSCREEN)) + ", " +
                      std::to_string(::GetSystemMetrics(SM_CYSCREEN)) + "]");
  field("enabled", Bool(::IsWindowEnabled(main) != FALSE));
  field("system_menu", Bool((style & WS_SYSMENU) != 0));
  field("owner_caption", Json(owner != nullptr ? Text(owner) : L""));
  field("memo", "{\"rect\": " + Rect(memo, main) + ", \"text\": " + Json(Text(memo)) + "}");
  // The selected index is -1 when nothing is selected.
  field("list", "{\"rect\": " + Rect(list, main) + ", \"items\": " + List(list) +
                    ", \"selected\": " + std::to_string(::SendMessageW(list, CB_GETCURSEL, 0, 0)) +
                    ", \"dropped\": " + Bool(dropped) + ", \"drop\": " + drop + "}");
  // Focus on a window other than the memo or the list is given as that window's class, and no
  // focus as an empty string.
  field("focus", Json(focus == memo ? L"memo" : focus == list ? L"list" : focus == nullptr ? L"" : ClassOf(focus)));
  field("active", Bool(gui.hwndActive == main));
  field("menu", Popup(main, L"#32768"));
  field("boxes", Boxes(main));
  std::printf("%s}\n", out.c_str());
  return 0;
}

// Adds the present frame to the size asked for. With an outer size of 816 x 639 and a client area
// of 800 x 600 the frame is 16 x 39, so 640 x 480 sets the window to 656 x 519. SWP_NOMOVE makes
// the zero position ignored.
int Client(int width, int height) {
  const HWND main = MainWindow();
  if (main == nullptr) return 1;
  RECT outer{}, client{};
  ::GetWindowRect(main, &outer);
  ::GetClientRect(main, &client);
  const int frame_width = (outer.right - outer.left) - client.right;
  const int frame_height = (outer.bottom - outer.top) - client.bottom;
  ::SetWindowPos(main, nullptr, 0, 0, width + frame_width, height + frame_height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int at = 1;
  const std::wstring command = argc > at ? argv[at] : L"";
  // The argument count must match exactly; a missing or an extra argument ends in the usage text
  // and status 2, apart from the 1 that State and Client return.
  if (command == L"state" && argc == at + 1) return State();
  if (command == L"client" && argc == at + 3) return Client(_wtoi(argv[at + 1]), _wtoi(argv[at + 2]));
  std::fputs("usage: velmora-probe state | client W H\n", stderr);
  return 2;
}
