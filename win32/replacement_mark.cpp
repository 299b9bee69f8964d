/*
 * Draws U+FFFD from a font in the program's resources wherever the window's font has no glyph for
 * it. The constructor tests the window's font, and both painting methods go by that result.
 * DrawRow draws a whole row itself, changing fonts between runs, while PaintOver works after an
 * edit control has drawn and asks it where each character stands. Both take the extra font from
 * face(), which makes it at the first call and remembers a failure.
 */
#include "win32/replacement_mark.h"

#include <algorithm>
#include <string>

namespace velmora {
namespace {

constexpr wchar_t kFaceName[] = L"Velmora Replacement";

// The face from the program's resources, for this process alone: no other
// program sees it and nothing is installed. Once a run.
bool LoadFace() {
  // A failure is kept too, so later calls return false without another try. The font's handle is
  // not stored: the font stays loaded until the process ends.
  static const bool loaded = [] {
    const HMODULE program = ::GetModuleHandleW(nullptr);
    const HRSRC found = ::FindResourceW(program, MAKEINTRESOURCEW(kReplacementFaceResource), MAKEINTRESOURCEW(10));
    const HGLOBAL resource = found != nullptr ? ::LoadResource(program, found) : nullptr;
    void* bytes = resource != nullptr ? ::LockResource(resource) : nullptr;
    DWORD faces = 0;
    return bytes != nullptr &&
           ::AddFontMemResourceEx(bytes, ::SizeofResource(program, found), nullptr, &faces) != nullptr && faces > 0;
  }();
  return loaded;
}

bool HasReplacement(HFONT font) {
  const HDC screen = ::GetDC(nullptr);
  const HGDIOBJ old = ::SelectObject(screen, font);
  // A missing glyph comes back as 0xFFFF. If the call fails, the 0 stays and the font counts as
  // having the character.
  WORD glyph = 0;
  ::GetGlyphIndicesW(screen, &kReplacementCharacter, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS);
  ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  return glyph != 0xFFFF;
}

int Width(HDC dc, std::wstring_view text) {
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// Where the edit control `memo` puts character `index`: its left and top.
POINT PlaceOf(HWND memo, int index) {
  // The two coordinates come packed as signed 16-bit halves. Without the casts to short, a
  // character scrolled up to -16 would read as 65520.
  const auto at = static_cast<DWORD>(::SendMessageW(memo, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0));
  return {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
}

}  // namespace

ReplacementMarks::ReplacementMarks(HFONT font) : font_(font), drawn_(!HasReplacement(font)) {}

ReplacementMarks::~ReplacementMarks() {
  if (face_ != nullptr) ::DeleteObject(face_);
}

HFONT ReplacementMarks::face() {
  if (tried_) return face_;
  // Set before the attempt, so that a failed load is not repeated at each paint.
  tried_ = true;
  if (!LoadFace()) return nullptr;
  LOGFONTW font{};
  ::GetObjectW(font_, sizeof font, &font);
  LOGFONTW mark{};
  mark.lfHeight = font.lfHeight;
  mark.lfWeight = FW_NORMAL;
  mark.lfCharSet = DEFAULT_CHARSET;
  mark.lfQuality = font.lfQuality;
  // The terminating null is copied too: 20 characters in all, within the 32 of lfFaceName.
  std::copy(std::begin(kFaceName), std::end(kFaceName), mark.lfFaceName);
  face_ = ::CreateFontIndirectW(&mark);
  // A face of that name that is not the reader's has no U+FFFD either.
  if (face_ != nullptr && !HasReplacement(face_)) {
    ::DeleteObject(face_);
    face_ = nullptr;
  }
  return face_;
}

void ReplacementMarks::DrawRow(HDC dc, const RECT& row, int x, std::wstring_view text) {
  const HGDIOBJ old = ::SelectObject(dc, font_);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  // Both fonts share this baseline, whatever their own ascents. In a row from 0 to 20, a font 16
  // high with an ascent of 13 gets 2 + 13 = 15.
  const int baseline = row.top + (row.bottom - row.top - metrics.tmHeight) / 2 + metrics.tmAscent;
  const UINT align = ::SetTextAlign(dc, TA_LEFT | TA_BASELINE);
  const int mode = ::SetBkMode(dc, TRANSPARENT);
  const HFONT marks = drawn_ ? face() : nullptr;
  while (!text.empty()) {
    // A run in the font, or one U+FFFD from the reader's face.
    const bool mark = marks != nullptr && text.front() == kReplacementCharacter;
    // At least 1 here, so the loop ends. "A", U+FFFD, "B" goes out as three runs; without the
    // extra font the whole text is one run.
    const std::size_t run =
        mark ? 1 : std::min(text.size(), marks != nullptr ? text.find(kReplacementCharacter) : text.npos);
    ::SelectObject(dc, mark ? marks : font_);
    ::ExtTextOutW(dc, x, baseline, ETO_CLIPPED, &row, text.data(), static_cast<UINT>(run), nullptr);
    x += Width(dc, text.substr(0, run));
    text.remove_prefix(run);
  }
  ::SetBkMode(dc, mode);
  ::SetTextAlign(dc, align);
  ::SelectObject(dc, old);
}

void ReplacementMarks::PaintOver(HWND memo) {
  if (!drawn_ || !::IsWindowVisible(memo)) return;
  RECT area{};
  ::SendMessageW(memo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
  const auto lines = static_cast<int>(::SendMessageW(memo, EM_GETLINECOUNT, 0, 0));
  std::wstring text;
  // Stays null until the first mark is found, so a page without one takes no DC and leaves the
  // caret alone.
  HDC dc = nullptr;
  TEXTMETRICW metrics{};
  COLORREF ink = 0, paper = 0;
  DWORD from = 0, to = 0;
  bool caret_hidden = false;
  HGDIOBJ old = nullptr;
  for (auto line = static_cast<int>(::SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0)); line < lines; ++line) {
    const auto start = static_cast<int>(::SendMessageW(memo, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
    if (start < 0 || PlaceOf(memo, start).y >= area.bottom) break;
    const auto length = static_cast<int>(::SendMessageW(memo, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
    // EM_GETLINE reads the buffer's size from its first character, so even an empty line needs
    // room for one.
    text.assign(static_cast<std::size_t>(std::max(length, 1)), L'\0');
    text[0] = static_cast<wchar_t>(std::min(length, 0xFFFF));
    text.resize(static_cast<std::size_t>(
        ::SendMessageW(memo, EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text.data()))));
    for (std::size_t i = text.find(kReplacementCharacter); i != text.npos;
         i = text.find(kReplacementCharacter, i + 1)) {
      if (dc == nullptr) {
        if (face() == nullptr) return;
        dc = ::GetDC(memo);
        old = ::SelectObject(dc, font_);
        ::GetTextMetricsW(dc, &metrics);
        // The colours the area is drawn in, as the window gives them to it.
        ::SendMessageW(::GetParent(memo), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                       reinterpret_cast<LPARAM>(memo));
        ink = ::GetTextColor(dc);
        paper = ::GetBkColor(dc);
        ::SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        if (::GetFocus() != memo) from = to = 0;  // the selection shows only with the focus
        ::IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
        ::SetTextAlign(dc, TA_CENTER | TA_BASELINE);
        // Hiding is cumulative, so ShowCaret must run once at the end, and only if this call
        // succeeded.
        caret_hidden = ::HideCaret(memo) != FALSE;
      }
      const int index = start + static_cast<int>(i);
      const POINT place = PlaceOf(memo, index);
      // As wide as the control made it: up to the next character on its line.
      int right = place.x + Width(dc, std::wstring_view(&kReplacementCharacter, 1));
      // With the mark at x 40 and the next character at 54, the cell is 14 wide. The last
      // character of a line keeps the font's own width.
      if (i + 1 < text.size()) {
        const POINT next = PlaceOf(memo, index + 1);
        if (next.y == place.y && next.x > place.x) right = next.x;
      }
      const RECT cell = {place.x, place.y, right, place.y + metrics.tmHeight};
      const bool selected = static_cast<DWORD>(index) >= from && static_cast<DWORD>(index) < to;
      ::SetTextColor(dc, selected ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : ink);
      ::SetBkColor(dc, selected ? ::GetSysColor(COLOR_HIGHLIGHT) : paper);
      ::SelectObject(dc, face_);
      ::ExtTextOutW(dc, (cell.left + cell.right) / 2, cell.top + metrics.tmAscent, ETO_OPAQUE | ETO_CLIPPED, &cell,
                    &kReplacementCharacter, 1, nullptr);
      ::SelectObject(dc, font_);
    }
  }
  if (dc == nullptr) return;
  ::SelectObject(dc, old);
  ::ReleaseDC(memo, dc);
  if (caret_hidden) ::ShowCaret(memo);
}

}  // namespace velmora
