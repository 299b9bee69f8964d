// velmora-open.exe: starts the reader on a story of one's own, from the folder
// the reader expects to start in: the story dropped on it or opened with it,
// or one chosen in the folder dialog.
#include "launcher/story_place.h"
#include "launcher/win32/folder_dialog.h"
#include "launcher/win32/reader_process.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

constexpr const char kUsage[] =
    "usage: velmora-open [STORY]\r\n"
    "Starts the Velmora reader (velmora.exe, beside velmora-open.exe) on a story: STORY is\r\n"
    "the story's folder (the one holding text\\), a folder beside its text\\ folder such as\r\n"
    "run\\, or its text\\move\\mo_000.txt; drop one of them on velmora-open.exe, or open it\r\n"
    "with velmora-open. With no STORY a dialog asks for the folder.\r\n"
    "  --help     this text\r\n"
    "  --version  the version\r\n"
    "Exit status: 0 the reader started (or the dialog was cancelled), 1 no story\r\n"
    "there, 2 could not run (a bad argument, no dialog, no reader).\r\n";

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

// Where a message went: the program was given no such standard handle (started
// from Explorer, which gives it none), or it was written, or writing failed.
enum class Written { kNoHandle, kWhole, kFailed };

Written WriteTo(DWORD which, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return Written::kNoHandle;
  while (!text.empty()) {
    DWORD written = 0;
    if (::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) == 0 || written == 0)
      return Written::kFailed;
    text.remove_prefix(written);
  }
  return Written::kWhole;
}

// Says `text` on the standard handle when there is one, else in a box: false
// when it could not be said.
bool Say(DWORD which, const std::string& text, UINT icon) {
  const Written written = WriteTo(which, text);
  if (written != Written::kNoHandle) return written == Written::kWhole;
  return ::MessageBoxW(nullptr, Wide(text).c_str(), L"Velmora", MB_OK | icon | MB_SETFOREGROUND) != 0;
}

void Tell(const std::string& message) { Say(STD_ERROR_HANDLE, "velmora-open: " + message + "\r\n", MB_ICONWARNING); }

// Asks for a story folder until one holds a story: the reader's working
// folder, or nothing when the reader cancels.
std::optional<std::filesystem::path> AskForStory() {
  for (;;) {
    const std::optional<std::filesystem::path> folder = velmora::AskForFolder(L"Open a story folder");
    if (!folder) return std::nullopt;
    try {
      return velmora::WorkingFolderFor(*folder);
    } catch (const velmora::NoStory& error) {
      Tell(error.what());
    }
  }
}

int Run(int argc, wchar_t** argv) {
  std::optional<std::filesystem::path> place;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view arg = argv[i];
    if (!options_end && arg == L"--") {
      options_end = true;
    } else if (!options_end && (arg == L"--help" || arg == L"--version")) {
      const bool said = arg == L"--help" ? Say(STD_OUTPUT_HANDLE, kUsage, MB_ICONINFORMATION)
                                         : Say(STD_OUTPUT_HANDLE, "velmora-open " VELMORA_VERSION "\r\n", MB_ICONINFORMATION);
      return said ? 0 : 2;
    } else if (!options_end && arg.starts_with(L"-")) {
      Tell("no such option; --help says what there is");
      return 2;
    } else if (place) {
      Tell("one story at a time: drop or name a single folder");
      return 2;
    } else {
      place = std::filesystem::path(std::wstring(arg));
    }
  }
  std::filesystem::path working_folder;
  if (place) {
    try {
      working_folder = velmora::WorkingFolderFor(*place);
    } catch (const velmora::NoStory& error) {
      Tell(error.what());
      return 1;
    }
  } else {
    try {
      const std::optional<std::filesystem::path> chosen = AskForStory();
      if (!chosen) return 0;
      working_folder = *chosen;
    } catch (const std::runtime_error& error) {
      Tell(error.what());
      return 2;
    }
  }
  const std::string failed = velmora::StartReader(velmora::InstalledReader(), working_folder);
  if (failed.empty()) return 0;
  Tell(failed);
  return 2;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr) return 2;
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const int status = Run(argc, argv);
  ::CoUninitialize();
  ::LocalFree(argv);
  return status;
}
