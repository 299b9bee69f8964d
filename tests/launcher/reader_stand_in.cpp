// A stand-in for velmora.exe in the launcher's tests: writes the folder it was
// started in, in UTF-8, and the number of its arguments to the file that
// VELMORA_STARTED names, then ends.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::vector<wchar_t> folder(32768);
  const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  int argc = 0;
  ::LocalFree(::CommandLineToArgvW(::GetCommandLineW(), &argc));
  std::wstring line = std::wstring(folder.data(), length) + L" " + std::to_wstring(argc - 1) + L"\n";
  std::string utf8(static_cast<std::size_t>(line.size()) * 3, '\0');
  utf8.resize(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                                              utf8.data(), static_cast<int>(utf8.size()), nullptr,
                                                              nullptr)));
  std::vector<wchar_t> target(32768);
  if (::GetEnvironmentVariableW(L"VELMORA_STARTED", target.data(), static_cast<DWORD>(target.size())) == 0) return 2;
  const HANDLE file =
      ::CreateFileW(target.data(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  DWORD written = 0;
  const BOOL wrote = ::WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  return ::CloseHandle(file) != 0 && wrote != 0 && written == utf8.size() ? 0 : 2;
}
