/*
 * Launches the reader as a process of its own and reports a failed launch as text holding both
 * paths and the system's reason, rather than by throwing.
 */
#include "launcher/win32/reader_process.h"

#include "launcher/story_place.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// The system's own words for a Win32 error, in UTF-8.
std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in `text`, hence the cast and the
  // LocalFree; on failure the length is 0 and the error number stands in.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = length > 0 ? std::wstring(text, length) : L"error " + std::to_wstring(error);
  ::LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) wide.pop_back();
  // The message is no path; it is wrapped as one to reuse ShownPath's conversion.
  return ShownPath(std::filesystem::path(wide));
}

}  // namespace

std::filesystem::path InstalledReader() {
  std::vector<wchar_t> name(32768);
  const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
  return std::filesystem::path(std::wstring(name.data(), length)).parent_path() / L"velmora.exe";
}

std::string StartReader(const std::filesystem::path& reader, const std::filesystem::path& working_folder) {
  // The command line is the program's own name alone, quoted for its blanks.
  std::wstring command = L"\"" + reader.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write to the command line, so it gets a mutable buffer.
  if (::CreateProcessW(reader.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, working_folder.c_str(),
                       &startup, &process) == 0) {
    // Read first, since later calls may overwrite the thread's last error.
    const DWORD error = ::GetLastError();
    return "cannot start the reader " + ShownPath(reader) + " in " + ShownPath(working_folder) + ": " +
           SystemMessage(error);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return {};
}

}  // namespace velmora
