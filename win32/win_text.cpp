/*
 * Converts text to the UTF-16 that Windows controls take: ControlWide decodes through ControlText,
 * widens the UTF-8 result with Wide, then puts a CR before each LF.
 */
#include "win32/win_text.h"

#include "display/display_text.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <climits>

namespace velmora {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf8.size());
  // This first call only counts UTF-16 units; given an explicit size, it adds no terminator.
  const int wide = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), wide);
  return text;
}

std::wstring ControlWide(std::string_view cp932) {
  const std::wstring lines = Wide(ControlText(cp932));
  std::wstring text;
  text.reserve(lines.size() + lines.size() / 16);
  for (const wchar_t c : lines) {
    if (c == L'\n') text.push_back(L'\r');
    text.push_back(c);
  }
  return text;
}

}  // namespace velmora
