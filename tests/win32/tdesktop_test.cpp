// The Win32 window in this process, driven by the messages the reader's
// mouse and keys send, its boxes closed by a timer as a reader would.
#include "win32/tdesktop.h"
#include "win32/application.h"
#include "win32/boxes.h"
#include "win32/design.h"
#include "win32/replacement_mark.h"
#include "win32/win_text.h"

#include "support/form_layout_cases.h"
#include "support/reader_messages.h"
#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

std::vector<std::wstring> Items(HWND list) {
  std::vector<std::wstring> items;
  const auto count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    std::wstring item(static_cast<std::size_t>(::SendMessageW(list, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
    item.resize(static_cast<std::size_t>(::SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()))));
    items.push_back(item);
  }
  return items;
}

// A control's rectangle in its parent's client area.
RECT Placed(HWND control) {
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

RECT Outer(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  return r;
}

// Handles what is waiting, as the message loop would.
void Pump(HWND main) {
  MSG message{};
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (::IsWindow(main) && ::IsDialogMessageW(main, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// A key pressed and let go on `window`, as the keyboard delivers it.
void Key(HWND main, HWND window, WPARAM key) {
  ::PostMessageW(window, WM_KEYDOWN, key, 1);
  ::PostMessageW(window, WM_KEYUP, key, 0xC0000001);
  Pump(main);
}

// What a test saw of one modal box before closing it.
struct SeenBox {
  std::wstring caption;
  std::vector<std::wstring> classes;  // its controls' classes, in order
  std::vector<std::wstring> texts;    // and their texts
  bool icon = false;                  // a static control showing an icon
  bool ok_is_default = false;
  bool owner_disabled = false;  // the main window could not be used
  bool owned_by_main = false;
  RECT frame{};
  RECT text{};  // the message's label, on the screen
  HFONT text_font = nullptr;
  bool text_all_drawn = false;  // the label's font has a glyph for each of its characters
};

// Whether `font` has a glyph for every character of `text`.
bool HasGlyphs(HFONT font, const std::wstring& text) {
  const HDC dc = ::GetDC(nullptr);
  const HGDIOBJ old = ::SelectObject(dc, font);
  std::vector<WORD> glyphs(text.size());
  ::GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return std::find(glyphs.begin(), glyphs.end(), 0xFFFF) == glyphs.end();
}

// Closes each box of the reader's as the reader would, by `how`, after
// looking at it: a timer, since the box's own loop runs while it is up.
class BoxCloser {
 public:
  enum class How { kClickOk, kEnter, kEscape };

  explicit BoxCloser(HWND main, How how = How::kClickOk) : main_(main), how_(how) {
    current_ = this;
    timer_ = ::SetTimer(nullptr, 0, 50, Tick);
  }
  ~BoxCloser() {
    ::KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  const std::vector<SeenBox>& seen() const { return seen_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (current_ != nullptr) current_->Poll();
  }

  void Poll() {
    const HWND box = ::FindWindowW(L"#32770", nullptr);
    if (box == nullptr || !::IsWindowVisible(box)) return;
    // A box of the start is up before the window's maker knows the window.
    if (main_ == nullptr) main_ = ::FindWindowW(Tdesktop::kClassName, nullptr);
    SeenBox seen;
    seen.caption = TextOf(box);
    seen.owned_by_main = ::GetWindow(box, GW_OWNER) == main_;
    seen.owner_disabled = !::IsWindowEnabled(main_);
    ::GetWindowRect(box, &seen.frame);
    HWND ok = nullptr;
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
      seen.classes.push_back(ClassOf(child));
      seen.texts.push_back(TextOf(child));
      const auto style = static_cast<DWORD>(::GetWindowLongPtrW(child, GWL_STYLE));
      if (ClassOf(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON) seen.icon = true;
      if (::GetDlgCtrlID(child) == kMessageTextId) {
        ::GetWindowRect(child, &seen.text);
        seen.text_font = reinterpret_cast<HFONT>(::SendMessageW(child, WM_GETFONT, 0, 0));
        seen.text_all_drawn = HasGlyphs(seen.text_font, TextOf(child));
      }
      if (TextOf(child) == L"OK") {
        ok = child;
        seen.ok_is_default = (style & 0x0F) == BS_DEFPUSHBUTTON;
      }
    }
    seen_.push_back(seen);
    switch (how_) {
      case How::kClickOk:
        ::SendMessageW(ok, BM_CLICK, 0, 0);
        break;
      case How::kEnter:
      case How::kEscape: {
        const WPARAM key = how_ == How::kEnter ? VK_RETURN : VK_ESCAPE;
        // To whatever has the focus in the box, through its own loop.
        const HWND focus = ::GetFocus() != nullptr ? ::GetFocus() : box;
        ::PostMessageW(focus, WM_KEYDOWN, key, 1);
        ::PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
        break;
      }
    }
  }

  static inline BoxCloser* current_ = nullptr;
  HWND main_;
  How how_;
  UINT_PTR timer_ = 0;
  std::vector<SeenBox> seen_;
};

// A story on disk and the application's window, for one window at a time.
class TdesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    Tdesktop::Register();
  }
  void SetUp() override { application_ = CreateApplicationWindow(); }
  void TearDown() override { ::DestroyWindow(application_); }

  // A window over the story, with its boxes closed by `closer` once made.
  std::unique_ptr<Tdesktop> Open(int pixels_per_inch = 96) {
    return std::make_unique<Tdesktop>(application_, story.work().string(), pixels_per_inch);
  }

  // A ten-entry start: entry 1 goes on to "001", entry 2 records event 11.
  void WriteStory() {
    story.WriteMoveLines(
        {"000,,000,,north,001,none,001,far,001,011e,001,mend", "001,,001,,\x96\x6B\x82\xD6,000,none,000,mend"});
    story.WriteDetail("000", "Ten ways on.\r\n\x96\x6B\x82\xD6\x90\x69\x82\xDE");
    story.WriteDetail("001", "One.");
  }

  testing::TempStory story;
  HWND application_ = nullptr;
};

// The window as it opens: move "000" shown, the list with no selection, the
// design's title, frame, size and font, the text area first.
TEST_F(TdesktopTest, OpensOnMoveZero) {
  WriteStory();
  auto window = Open();
  window->Show();
  Pump(window->handle());
  EXPECT_EQ(TextOf(window->memo()), L"Ten ways on.\r\n\u5317\u3078\u9032\u3080\r\n");  // 北へ進む
  EXPECT_EQ(Items(window->names()), (std::vector<std::wstring>{L"north", L"far"}));
  EXPECT_EQ(::SendMessageW(window->names(), CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(TextOf(window->handle()), L"velmora");
  EXPECT_EQ(ClassOf(window->handle()), L"Tdesktop");
  EXPECT_EQ(::GetWindow(window->handle(), GW_OWNER), application_);
  EXPECT_EQ(TextOf(application_), L"Velmora");
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window->handle(), GWL_STYLE));
  EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
  EXPECT_NE(style & WS_THICKFRAME, 0u);
  const RECT outer = Outer(window->handle());
  EXPECT_EQ(outer.right - outer.left, 460);
  EXPECT_EQ(outer.bottom - outer.top, 280);
  // Centred on the screen.
  EXPECT_NEAR(outer.left + outer.right, ::GetSystemMetrics(SM_CXSCREEN), 1);
  EXPECT_NEAR(outer.top + outer.bottom, ::GetSystemMetrics(SM_CYSCREEN), 1);
  EXPECT_EQ(::GetFocus(), window->memo());

  LOGFONTW font{};
  ::GetObjectW(window->font(), sizeof font, &font);
  EXPECT_EQ(font.lfHeight, -12);
  EXPECT_EQ(font.lfCharSet, SHIFTJIS_CHARSET);
  EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(window->memo(), WM_GETFONT, 0, 0)), window->font());
  EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(window->names(), WM_GETFONT, 0, 0)), window->font());
  // The text area's background is silver.
  const HDC dc = ::GetDC(window->memo());
  const auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(
      window->handle(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window->memo())));
  EXPECT_EQ(::GetBkColor(dc), RGB(192, 192, 192));
  ::ReleaseDC(window->memo(), dc);
  LOGBRUSH fill{};
  ::GetObjectW(brush, sizeof fill, &fill);
  EXPECT_EQ(fill.lbColor, RGB(192, 192, 192));
  // Editable, wrapping, no scroll bars; the list cannot be typed in and is not sorted.
  const auto memo_style = static_cast<DWORD>(::GetWindowLongPtrW(window->memo(), GWL_STYLE));
  EXPECT_NE(memo_style & ES_MULTILINE, 0u);
  EXPECT_NE(memo_style & ES_WANTRETURN, 0u);
  EXPECT_EQ(memo_style & (ES_READONLY | ES_AUTOHSCROLL | WS_HSCROLL | WS_VSCROLL), 0u);
  const auto list_style = static_cast<DWORD>(::GetWindowLongPtrW(window->names(), GWL_STYLE));
  EXPECT_EQ(list_style & 0x3, static_cast<DWORD>(CBS_DROPDOWNLIST));
  EXPECT_EQ(list_style & CBS_SORT, 0u);
  EXPECT_EQ(::SendMessageW(window->names(), CB_GETITEMHEIGHT, 0, 0), 12);
  EXPECT_EQ(::SendMessageW(window->names(), CB_GETMINVISIBLE, 0, 0), 8);
  EXPECT_EQ(Placed(window->names()).right - Placed(window->names()).left, 145);
}

// Where the design face is missing, as in a Wine prefix as it comes, a
// proportional Japanese face that has every character of a page: not
// IPAGothic, whose monospaced "_" vanishes at 12 and 18 pixels; where the
// design face is there, it.
TEST_F(TdesktopTest, TheDesignFaceOrItsSubstitute) {
  const bool design = std::getenv("VELMORA_DESIGN_FACE") != nullptr;
  const std::wstring face = ChooseFace(12);
  if (design) {
    EXPECT_EQ(face, L"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF");
  } else {
    const FaceFit fit = FitOfFace(face, 12);
    EXPECT_TRUE(fit.installed && fit.proportional && fit.every_character) << face;
    if (HasFace(L"IPAGothic")) {
      EXPECT_FALSE(FitOfFace(L"IPAGothic", 12).proportional);
    }
  }
  WriteStory();
  auto window = Open();
  const HDC dc = ::GetDC(window->memo());
  const HGDIOBJ old = ::SelectObject(dc, window->font());
  wchar_t shown[LF_FACESIZE] = {};
  ::GetTextFaceW(dc, LF_FACESIZE, shown);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(window->memo(), dc);
  EXPECT_EQ(std::wstring(shown), face);
  EXPECT_EQ(metrics.tmCharSet, SHIFTJIS_CHARSET);
}

// The pixels of `area` of a window's client area, as 0xRRGGBB.
std::vector<std::uint32_t> Pixels(HWND window, const RECT& area) {
  const int width = area.right - area.left, height = area.bottom - area.top;
  const HDC from = ::GetDC(window);
  const HDC copy = ::CreateCompatibleDC(from);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HBITMAP picture = ::CreateDIBSection(copy, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = ::SelectObject(copy, picture);
  ::BitBlt(copy, 0, 0, width, height, from, area.left, area.top, SRCCOPY);
  ::GdiFlush();
  const auto* first = static_cast<const std::uint32_t*>(bits);
  std::vector<std::uint32_t> pixels(first, first + static_cast<std::ptrdiff_t>(width) * height);
  for (auto& p : pixels) p &= 0xFFFFFF;
  ::SelectObject(copy, old);
  ::DeleteObject(picture);
  ::DeleteDC(copy);
  ::ReleaseDC(window, from);
  return pixels;
}

// The pixels of the text area that are not its silver, once it has drawn `text`.
int Ink(HWND memo, const std::wstring& text) {
  ::SetWindowTextW(memo, text.c_str());
  ::RedrawWindow(memo, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RECT area{};
  ::GetClientRect(memo, &area);
  const std::vector<std::uint32_t> pixels = Pixels(memo, area);
  return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != 0xC0C0C0; }));
}

// Every character of a test page is drawn, alone in the text area, at each
// screen's size: printable ASCII (the "_" of "first_line_x" above all) and
// the Japanese of a story.
TEST_F(TdesktopTest, EveryCharacterOfAPageIsDrawn) {
  WriteStory();
  std::wstring page;
  for (wchar_t c = 0x21; c < 0x7F; ++c) page.push_back(c);
  page += L"\u3042\u30A2\uFF71\u6F22\uFF2D\u3013\u2460";  // あアｱ漢Ｍ〓①
  for (const int ppi : {96, 144, 192}) {
    auto window = Open(ppi);
    window->Show();
    Pump(window->handle());
    // The caret is not ink: the focus is on the list.
    ::SetFocus(window->names());
    EXPECT_EQ(Ink(window->memo(), L""), 0) << ppi;
    for (const wchar_t c : page) EXPECT_GT(Ink(window->memo(), std::wstring(1, c)), 0) << ppi << " U+" << std::hex << int(c);
  }
}

// U+FFFD from the reader's own face alone, centred in a cell of `size` on
// its baseline, in these colours: what the text area must show for it.
std::vector<std::uint32_t> Mark(HFONT face, SIZE size, int ascent, COLORREF ink, COLORREF paper) {
  const HDC screen = ::GetDC(nullptr);
  const HDC dc = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), size.cx, -size.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HBITMAP picture = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old_picture = ::SelectObject(dc, picture);
  const HGDIOBJ old_font = ::SelectObject(dc, face);
  ::SetTextColor(dc, ink);
  ::SetBkColor(dc, paper);
  ::SetTextAlign(dc, TA_CENTER | TA_BASELINE);
  const RECT cell = {0, 0, size.cx, size.cy};
  const wchar_t mark = 0xFFFD;
  ::ExtTextOutW(dc, size.cx / 2, ascent, ETO_OPAQUE | ETO_CLIPPED, &cell, &mark, 1, nullptr);
  ::GdiFlush();
  const auto* first = static_cast<const std::uint32_t*>(bits);
  std::vector<std::uint32_t> pixels(first, first + static_cast<std::ptrdiff_t>(size.cx) * size.cy);
  for (auto& p : pixels) p &= 0xFFFFFF;
  ::SelectObject(dc, old_font);
  ::SelectObject(dc, old_picture);
  ::DeleteObject(picture);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  return pixels;
}

// How many pixels of two pictures of one size differ by more than a shade.
int Unlike(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  int unlike = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    for (const int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>(a[i] >> shift & 0xFF) - static_cast<int>(b[i] >> shift & 0xFF)) > 48) {
        ++unlike;
        break;
      }
    }
  }
  return unlike + static_cast<int>(std::max(a.size(), b.size()) - std::min(a.size(), b.size()));
}

// The cell the text area gives character `index` of its text, in its client area.
RECT CellOf(HWND memo, int index, HFONT font) {
  const auto at = static_cast<DWORD>(::SendMessageW(memo, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0));
  const int x = static_cast<short>(LOWORD(at)), y = static_cast<short>(HIWORD(at));
  const auto next = static_cast<DWORD>(::SendMessageW(memo, EM_POSFROMCHAR, static_cast<WPARAM>(index + 1), 0));
  const HDC dc = ::GetDC(memo);
  const HGDIOBJ old = ::SelectObject(dc, font);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  SIZE size{};
  const wchar_t mark = 0xFFFD;
  ::GetTextExtentPoint32W(dc, &mark, 1, &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(memo, dc);
  int right = x + size.cx;
  if (next != 0xFFFFFFFF && static_cast<short>(HIWORD(next)) == y && static_cast<short>(LOWORD(next)) > x) {
    right = static_cast<short>(LOWORD(next));
  }
  return {x, y, right, y + metrics.tmHeight};
}

int AscentOf(HFONT font) {
  const HDC dc = ::GetDC(nullptr);
  const HGDIOBJ old = ::SelectObject(dc, font);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return metrics.tmAscent;
}

// A damaged byte shows as "�" in the text area, as in the other readers,
// not as the box the window's face draws for a character it lacks (no face
// of a Wine prefix has U+FFFD): each byte pattern of a story that shows it,
// at each screen's size, where the text area put it, and the list's rows too.
TEST_F(TdesktopTest, DamagedBytesShowTheReplacementMark) {
  story.WriteMoveLines({"000,,000,,x\x82,000,none,000,\x80,000,none,000,mend"});
  // Alone, four in a row, before a character, at a line's end, after a LF.
  story.WriteDetail("000", "\x80\r\n\xA0\xFD\xFE\xFF\r\n\x85\x82\xA0 \x82]\r\nx\x82\r\na\x82\nb");
  for (const int ppi : {96, 144, 192}) {
    SCOPED_TRACE(ppi);
    auto window = Open(ppi);
    window->Show();
    Pump(window->handle());
    ::SetFocus(window->names());
    Pump(window->handle());
    ReplacementMarks marks(window->font());
    ASSERT_TRUE(marks.drawn()) << "the window's face has U+FFFD itself";
    ASSERT_NE(marks.face(), nullptr);
    const std::wstring text = TextOf(window->memo());
    const int ascent = AscentOf(window->font());
    int shown = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != 0xFFFD) continue;
      const RECT cell = CellOf(window->memo(), static_cast<int>(i), window->font());
      const std::vector<std::uint32_t> seen = Pixels(window->memo(), cell);
      const std::vector<std::uint32_t> mark =
          Mark(marks.face(), {cell.right - cell.left, cell.bottom - cell.top}, ascent, ::GetSysColor(COLOR_WINDOWTEXT),
               RGB(192, 192, 192));
      EXPECT_LE(Unlike(seen, mark), static_cast<int>(mark.size()) / 20) << "character " << i;
      ++shown;
    }
    EXPECT_EQ(shown, 9);
    // The box it would be: a character the face lacks in the same place.
    const RECT first = CellOf(window->memo(), 0, window->font());
    const std::vector<std::uint32_t> mark = Pixels(window->memo(), first);
    std::wstring boxed = text;
    boxed[0] = 0xE000;
    ::SetWindowTextW(window->memo(), boxed.c_str());
    Pump(window->handle());
    EXPECT_GT(Unlike(Pixels(window->memo(), first), mark), static_cast<int>(mark.size()) / 10);

    // The closed list shows the name chosen, a row at a time.
    COMBOBOXINFO parts{};
    parts.cbSize = sizeof parts;
    ASSERT_TRUE(::GetComboBoxInfo(window->names(), &parts));
    std::vector<std::vector<std::uint32_t>> rows;
    for (const int item : {0, 1}) {
      ::SendMessageW(window->names(), CB_SETCURSEL, static_cast<WPARAM>(item), 0);
      ::RedrawWindow(window->names(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      rows.push_back(Pixels(window->names(), parts.rcItem));
    }
    ::SendMessageW(window->names(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"\uE000"));
    ::SendMessageW(window->names(), CB_SETCURSEL, 2, 0);
    ::RedrawWindow(window->names(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const std::vector<std::uint32_t> box = Pixels(window->names(), parts.rcItem);
    EXPECT_GT(Unlike(rows[1], box), 3) << "the list's U+FFFD is the missing glyph's box";
    EXPECT_GT(Unlike(rows[0], rows[1]), 3);
  }
}

// The marks are the text area's characters still: the caret and the
// selection move over them as over any other, the selection shows them in
// its colours, and what the reader types moves them on.
TEST_F(TdesktopTest, TheReplacementMarkKeepsTheTextAreaAsItIs) {
  story.WriteMoveLines({"000,,000,,mend"});
  story.WriteDetail("000", "ab\x80" "cd");
  auto window = Open();
  window->Show();
  Pump(window->handle());
  ReplacementMarks marks(window->font());
  ASSERT_NE(marks.face(), nullptr);
  const HWND memo = window->memo();
  const int ascent = AscentOf(window->font());
  const auto mark_at = [&](int index, COLORREF ink, COLORREF paper) {
    const RECT cell = CellOf(memo, index, window->font());
    const std::vector<std::uint32_t> mark = Mark(marks.face(), {cell.right - cell.left, cell.bottom - cell.top},
                                                 ascent, ink, paper);
    return Unlike(Pixels(memo, cell), mark) <= static_cast<int>(mark.size()) / 20;
  };
  ::SetFocus(memo);
  ::SendMessageW(memo, EM_SETSEL, 2, 3);
  Pump(window->handle());
  EXPECT_TRUE(mark_at(2, ::GetSysColor(COLOR_HIGHLIGHTTEXT), ::GetSysColor(COLOR_HIGHLIGHT)));
  // Right from before the mark goes past it alone, as past any character.
  ::SendMessageW(memo, EM_SETSEL, 2, 2);
  ::SendMessageW(memo, WM_KEYDOWN, VK_RIGHT, 1);
  DWORD from = 0, to = 0;
  ::SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 3u);
  EXPECT_EQ(to, 3u);
  ::SendMessageW(memo, EM_SETSEL, 0, 0);
  ::SendMessageW(memo, WM_CHAR, L'x', 1);
  Pump(window->handle());
  EXPECT_EQ(TextOf(memo), L"xab\uFFFDcd\r\n");
  EXPECT_TRUE(mark_at(3, ::GetSysColor(COLOR_WINDOWTEXT), RGB(192, 192, 192)));
}

// The window shows a story's bytes as every reader does, in the text area and
// in the list: the code page's own forms of the characters it has twice, and
// each damaged byte one U+FFFD with the next byte read afresh, where the
// system's code page 932 would make private-use characters of some of them.
TEST_F(TdesktopTest, ShowsEachBytePatternAsEveryReaderDoes) {
  // Ten, a move's most entries, each also a line of the text.
  const struct {
    std::string bytes;
    std::wstring shown;
  } cases[] = {
      {"\x81\x60\x81\x5F\x81\x7C", L"\uFF5E\uFF3C\uFF0D"},  // ～＼－
      {"\x87\x40\xED\x40\xFA\x40", L"\u2460\u7E8A\u2170"},  // ①纊ⅰ
      {"\xB1\\~", L"\uFF71\\~"},
      {"\x80", L"\uFFFD"},
      {"\xA0\xFD\xFE\xFF", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\x85\x40\xEB\x40", L"\uFFFD@\uFFFD@"},
      {"\x82]", L"\uFFFD]"},
      {"\x82\xFD", L"\uFFFD\uFFFD"},
      {"\x85\x82\xA0", L"\uFFFD\u3042"},
      {"x\x82", L"x\uFFFD"},
  };
  std::string table = "000,,000,,";
  std::string detail;
  std::wstring memo;
  std::vector<std::wstring> names;
  for (const auto& c : cases) {
    table += c.bytes + ",000,none,000,";
    names.push_back(c.shown);
    detail += c.bytes + "\r\n";
    memo += c.shown + L"\r\n";
  }
  table += "mend";
  // What only a text has: a NUL byte, and an LF inside a line after a damaged byte.
  detail += std::string("a\0b\r\n", 5) + "a\x82\nb\r\n";
  memo += L"a\u3013b\r\na\uFFFD\r\nb\r\n";
  story.WriteMoveLines({table});
  story.WriteDetail("000", detail);
  auto window = Open();
  window->Show();
  Pump(window->handle());
  EXPECT_EQ(TextOf(window->memo()), memo);
  const std::vector<std::wstring> items = Items(window->names());
  ASSERT_EQ(items.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(items[i], names[i]) << i;
}

// The form's layout table, which the Linux window's test runs too, but for the
// client areas smaller than Windows makes a window with a title bar.
TEST_F(TdesktopTest, ResizeLaysOutTheControls) {
  WriteStory();
  for (const testing::FormLayoutCase& c : testing::kFormLayoutCases) {
    if (c.below_a_frame) continue;
    SCOPED_TRACE(c.name);
    auto window = Open(c.pixels_per_inch);
    window->Show();
    RECT outer = {0, 0, c.client_width, c.client_height};
    ::AdjustWindowRectEx(&outer, static_cast<DWORD>(::GetWindowLongPtrW(window->handle(), GWL_STYLE)), TRUE, 0);
    ::SetWindowPos(window->handle(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER);
    Pump(window->handle());
    RECT client{};
    ::GetClientRect(window->handle(), &client);
    ASSERT_EQ(client.right, c.client_width);
    ASSERT_EQ(client.bottom, c.client_height);
    const RECT memo = Placed(window->memo());
    EXPECT_EQ((FormRect{memo.left, memo.top, memo.right - memo.left, memo.bottom - memo.top}), c.memo);
    const RECT list = Placed(window->names());
    EXPECT_EQ((FormPoint{list.left, list.top}), c.list);
    EXPECT_EQ(list.right - list.left, c.list_width);
  }
}

// At 192 pixels per inch the text is twice as high and every drawn bound
// twice as large, and the window is still 460 x 280 screen pixels outside.
TEST_F(TdesktopTest, TwiceThePixelsPerInch) {
  WriteStory();
  auto window = Open(192);
  LOGFONTW font{};
  ::GetObjectW(window->font(), sizeof font, &font);
  EXPECT_EQ(font.lfHeight, -24);
  EXPECT_EQ(::SendMessageW(window->names(), CB_GETITEMHEIGHT, 0, 0), 24);
  EXPECT_EQ(Placed(window->names()).right - Placed(window->names()).left, 290);
  const RECT outer = Outer(window->handle());
  EXPECT_EQ(outer.right - outer.left, 460);
  EXPECT_EQ(outer.bottom - outer.top, 280);
}

// A pick by mouse and by keyboard takes the entry; the program's own
// clearing and filling of the list takes none, and the list then has no
// selection. Down on the closed list with nothing selected takes entry 1.
TEST_F(TdesktopTest, PicksByMouseAndKeyboard) {
  WriteStory();
  auto window = Open();
  window->Show();
  const HWND main = window->handle(), list = window->names();
  // The mouse: the open list's item 1 chosen, then the list closed.
  ::SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
  ::SendMessageW(list, CB_SETCURSEL, 0, 0);
  ::SendMessageW(main, WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  ::SendMessageW(list, CB_SHOWDROPDOWN, FALSE, 0);
  Pump(main);
  EXPECT_EQ(TextOf(window->memo()), L"One.\r\n");
  EXPECT_EQ(Items(list), (std::vector<std::wstring>{L"\u5317\u3078"}));
  EXPECT_EQ(::SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR);
  // The keyboard: Tab from the text area reaches the list, Down takes entry 1.
  ::SetFocus(window->memo());
  Key(main, window->memo(), VK_TAB);
  EXPECT_EQ(::GetFocus(), list);
  Key(main, list, VK_DOWN);
  EXPECT_EQ(TextOf(window->memo()), L"Ten ways on.\r\n\u5317\u3078\u9032\u3080\r\n");
  EXPECT_EQ(::SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(window->engine().menu_count(), 2);
}

// Tab to the list and Shift+Tab back: the text area has its caret where it
// was, with nothing selected, as in the other readers.
TEST_F(TdesktopTest, ShiftTabBackKeepsTheCaret) {
  WriteStory();
  auto window = Open();
  window->Show();
  const HWND main = window->handle(), memo = window->memo(), list = window->names();
  ::SetFocus(memo);
  ::SendMessageW(memo, EM_SETSEL, 3, 3);
  Key(main, memo, VK_TAB);
  ASSERT_EQ(::GetFocus(), list);
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  ::SetKeyboardState(keys);
  Key(main, list, VK_TAB);
  keys[VK_SHIFT] = 0;
  ::SetKeyboardState(keys);
  ASSERT_EQ(::GetFocus(), memo);
  DWORD start = 0, end = 0;
  ::SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 3u);
  EXPECT_EQ(end, 3u);
  // A key typed there goes in at the caret and replaces nothing.
  ::SendMessageW(memo, WM_CHAR, L'#', 1);
  EXPECT_EQ(TextOf(memo).substr(0, 6), L"Ten# w");
}

// The wheel over the list takes a choice only once the list has the focus.
TEST_F(TdesktopTest, WheelTakesAChoiceOnlyWithTheFocus) {
  WriteStory();
  auto window = Open();
  window->Show();
  const HWND list = window->names();
  ::SetFocus(window->memo());
  const WPARAM down = MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA));
  ::SendMessageW(list, WM_MOUSEWHEEL, down, 0);
  Pump(window->handle());
  EXPECT_EQ(TextOf(window->memo()), L"Ten ways on.\r\n\u5317\u3078\u9032\u3080\r\n");
  ::SetFocus(list);
  ::SendMessageW(list, WM_MOUSEWHEEL, down, 0);
  Pump(window->handle());
  EXPECT_EQ(TextOf(window->memo()), L"One.\r\n");
}

// Enter in the text area is a line break, not a button's.
TEST_F(TdesktopTest, EnterInTheTextAreaBreaksTheLine) {
  WriteStory();
  auto window = Open();
  window->Show();
  ::SetFocus(window->memo());
  ::SendMessageW(window->memo(), EM_SETSEL, 0, 0);
  Key(window->handle(), window->memo(), VK_RETURN);
  EXPECT_EQ(TextOf(window->memo()).substr(0, 4), L"\r\nTe");
  EXPECT_TRUE(::IsWindow(window->handle()));
}

// "full event!!" in the project's own box, owned by the window and shown
// over it, then the move: each way of closing it closes it.
TEST_F(TdesktopTest, FullEventBoxThenTheMove) {
  WriteStory();
  for (const auto how : {BoxCloser::How::kClickOk, BoxCloser::How::kEnter, BoxCloser::How::kEscape}) {
    auto window = Open();
    window->Show();
    BoxCloser closer(window->handle(), how);
    ::SendMessageW(window->names(), CB_SETCURSEL, 1, 0);
    ::SendMessageW(window->handle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(window->names()));
    ASSERT_EQ(closer.seen().size(), 1u);
    const SeenBox& box = closer.seen()[0];
    EXPECT_EQ(box.caption, L"Velmora");
    EXPECT_EQ(box.texts, (std::vector<std::wstring>{L"full event!!", L"OK"}));
    EXPECT_FALSE(box.icon);
    EXPECT_TRUE(box.ok_is_default);
    EXPECT_TRUE(box.owned_by_main);
    EXPECT_TRUE(box.owner_disabled);
    EXPECT_NEAR(box.frame.left + box.frame.right, ::GetSystemMetrics(SM_CXSCREEN), 1);
    EXPECT_NEAR(box.frame.top + box.frame.bottom, ::GetSystemMetrics(SM_CYSCREEN), 1);
    EXPECT_EQ(TextOf(window->memo()), L"One.\r\n");
    EXPECT_TRUE(::IsWindowEnabled(window->handle()));
  }
}

// A long message wraps in a label at most half the screen wide.
TEST_F(TdesktopTest, MessageBoxWrapsAtHalfTheScreen) {
  WriteStory();
  auto window = Open();
  BoxCloser closer(window->handle());
  std::string text;
  for (int i = 0; i < 60; ++i) text += "word ";
  ShowMessageBox(window->handle(), window->font(), window->scale(), text);
  ASSERT_EQ(closer.seen().size(), 1u);
  const SeenBox& box = closer.seen()[0];
  EXPECT_LE(box.text.right - box.text.left, ::GetSystemMetrics(SM_CXSCREEN) / 2);
  EXPECT_GT(box.text.bottom - box.text.top, 2 * 12);  // more than one line
}

// The start's error boxes: captioned "Velmora", with the error icon and the
// message with its full stop, in the window's font, which draws all of it
// (the system's message font in a Wine prefix as it comes draws no Japanese);
// the window then shows what FormCreate had done.
TEST_F(TdesktopTest, ErrorBoxesAtTheStart) {
  const struct {
    std::function<void(testing::TempStory&)> make;
    std::string message;
  } cases[] = {
      {[](testing::TempStory&) {}, testing::kFileNotFound + "."},
      {[](testing::TempStory& s) { std::filesystem::remove_all(s.root() / "text" / "move"); },
       testing::kPathNotFound + "."},
  };
  for (const auto& c : cases) {
    testing::TempStory fresh;
    c.make(fresh);
    BoxCloser closer(nullptr);
    Tdesktop window(application_, fresh.work().string(), 96);
    ASSERT_EQ(closer.seen().size(), 1u);
    const SeenBox& box = closer.seen()[0];
    EXPECT_EQ(box.caption, L"Velmora");
    EXPECT_TRUE(box.icon);
    EXPECT_TRUE(box.owned_by_main);
    EXPECT_NE(std::find(box.texts.begin(), box.texts.end(), ControlWide(c.message)), box.texts.end());
    EXPECT_EQ(box.text_font, window.font());
    EXPECT_TRUE(box.text_all_drawn);
    EXPECT_EQ(TextOf(window.memo()), L"Memo_desktop");
    EXPECT_TRUE(Items(window.names()).empty());
  }
}

// A conversion error from a pick: the error box over the window, nothing
// moved, and the next pick works.
TEST_F(TdesktopTest, ErrorBoxFromAPick) {
  story.WriteMoveLines({"000,,000,,bad,001,abce,001,good,001,none,001,mend", "001,,001,,back,000,none,000,mend"});
  story.WriteDetail("000", "start");
  story.WriteDetail("001", "one");
  auto window = Open();
  window->Show();
  {
    BoxCloser closer(window->handle());
    ::SendMessageW(window->names(), CB_SETCURSEL, 0, 0);
    ::SendMessageW(window->handle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(window->names()));
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_TRUE(closer.seen()[0].icon);
    EXPECT_TRUE(closer.seen()[0].owned_by_main);
    EXPECT_TRUE(closer.seen()[0].text_all_drawn);
    EXPECT_NE(std::find(closer.seen()[0].texts.begin(), closer.seen()[0].texts.end(),
                        L"'abc' \u306F\u6574\u6570\u3067\u306F\u3042\u308A\u307E\u305B\u3093."),
              closer.seen()[0].texts.end());
  }
  EXPECT_EQ(TextOf(window->memo()), L"start\r\n");
  ::SendMessageW(window->names(), CB_SETCURSEL, 1, 0);
  ::SendMessageW(window->handle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(window->names()));
  EXPECT_EQ(TextOf(window->memo()), L"one\r\n");
}

// "file" then "end..." closes the window, which ends the run with status 0.
TEST_F(TdesktopTest, EndSelectEndsTheRun) {
  WriteStory();
  auto window = Open();
  window->Show();
  const HMENU file = ::GetSubMenu(::GetMenu(window->handle()), 0);
  wchar_t caption[32] = {};
  ::GetMenuStringW(::GetMenu(window->handle()), 0, caption, 32, MF_BYPOSITION);
  EXPECT_EQ(std::wstring(caption), L"file");
  ::GetMenuStringW(file, 0, caption, 32, MF_BYPOSITION);
  EXPECT_EQ(std::wstring(caption), L"end...");
  ::PostMessageW(window->handle(), WM_COMMAND, MAKEWPARAM(::GetMenuItemID(file, 0), 0), 0);
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 0u);
  EXPECT_FALSE(::IsWindow(window->handle()));
}

}  // namespace
}  // namespace velmora
