// The engine's file layer on Windows, on the platform's own calls.
#include "engine/io_error.h"
#include "engine/story_file.h"
#include "engine/system_name.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>

namespace velmora {
namespace {

// The code page the stories' bytes are in, and the one a Japanese Windows
// hands its ANSI calls' file names through.
constexpr UINT kCp932 = 932;

// Past this many characters a path is handed over in the "\\?\" form: the
// longest folder name CreateDirectoryW takes, MAX_PATH less room for a file's
// 8.3 name.
constexpr std::size_t kLongestPlainName = MAX_PATH - 12;

bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

// A drive's absolute path ("C:\..."), or a UNC one ("\\server\share\..."), or
// one the system takes as it stands ("\\?\", "\\.\").
bool IsAbsolute(const std::wstring& name) {
  const auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  return (name.size() >= 3 && name[1] == L':' && slash(name[2])) || (name.size() >= 2 && slash(name[0]) && slash(name[1]));
}

// The full path the system makes of `name`, as CreateFileW would; empty
// when it cannot.
std::wstring FullName(const std::wstring& name) {
  const DWORD needed = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  const DWORD size = ::GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
  if (size == 0 || size >= needed) return {};
  full.resize(size);
  return full;
}

// `name` made whole against the working folder, in the "\\?\" form that
// takes paths past MAX_PATH, when it is that long once whole; else as it
// is. The system resolves "." and ".." and slashes the same way before it
// opens a plain path, so the file named is the same either way.
bool LongForm(std::wstring& name) {
  if (StartsWith(name, L"\\\\?\\") || StartsWith(name, L"\\\\.\\")) return true;
  // A NUL byte ends a name for the system: such a path names no file, long or not.
  if (name.find(L'\0') != std::wstring::npos) return true;
  if (IsAbsolute(name) && name.size() < kLongestPlainName) return true;
  std::wstring full = FullName(name);
  if (full.empty()) return false;
  if (full.size() < kLongestPlainName) return true;
  if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) {
    name = std::move(full);
  } else if (StartsWith(full, L"\\\\")) {
    name = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    name = L"\\\\?\\" + full;
  }
  return true;
}

// The handle kept as an integer, so that the interface names no Win32 type.
// NOLINTNEXTLINE(performance-no-int-to-ptr)
HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

bool ToSystemName(std::string_view path, SystemName& name) {
  name.clear();
  if (path.empty()) return true;
  if (path.size() > INT_MAX) return false;
  // Bytes that are not CP932 become what that code page's table makes of them.
  const int size = static_cast<int>(path.size());
  const int wide = ::MultiByteToWideChar(kCp932, 0, path.data(), size, nullptr, 0);
  if (wide <= 0) return false;
  name.resize(static_cast<std::size_t>(wide));
  if (::MultiByteToWideChar(kCp932, 0, path.data(), size, name.data(), wide) != wide) return false;
  return LongForm(name);
}

bool FromSystemName(const SystemName& name, std::string& path) {
  path.clear();
  if (name.empty()) return true;
  if (name.size() > INT_MAX / 2) return false;
  const int size = static_cast<int>(name.size());
  BOOL lost = FALSE;
  const int bytes = ::WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, name.data(), size, nullptr, 0, nullptr, &lost);
  if (bytes <= 0 || lost) return false;
  path.resize(static_cast<std::size_t>(bytes));
  return ::WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, name.data(), size, path.data(), bytes, nullptr, &lost) ==
             bytes &&
         !lost;
}

namespace {

// The full path of `name` in its plain form ("\\?\" taken off), so that a
// long and a short form of one path compare.
std::wstring PlainFullName(const std::wstring& name) {
  std::wstring full = FullName(name);
  if (StartsWith(full, L"\\\\?\\UNC\\")) return L"\\\\" + full.substr(8);
  if (StartsWith(full, L"\\\\?\\")) return full.substr(4);
  return full;
}

// Reads of more than this are made in pieces: ReadFile counts in 32 bits.
constexpr std::size_t kLargestRead = std::size_t{1} << 30;

DWORD ReadSize(std::size_t size) { return static_cast<DWORD>(std::min(size, kLargestRead)); }

}  // namespace

const bool kNamesAreBytes = false;
const int kFileNotFoundError = ERROR_FILE_NOT_FOUND;
const int kFileTooLargeError = ERROR_FILE_TOO_LARGE;
const int kAccessDeniedError = ERROR_ACCESS_DENIED;

// The platform's numbers are the reader's causes as they stand.
IoError IoError::FromSystem(int error_number, std::string path) {
  IoCause cause = IoCause::kOther;
  switch (error_number) {
    case ERROR_FILE_NOT_FOUND:
      cause = IoCause::kFileNotFound;
      break;
    case ERROR_PATH_NOT_FOUND:
      cause = IoCause::kPathNotFound;
      break;
    case ERROR_TOO_MANY_OPEN_FILES:
      cause = IoCause::kTooManyOpenFiles;
      break;
    case ERROR_ACCESS_DENIED:
      cause = IoCause::kAccessDenied;
      break;
    default:
      break;
  }
  return IoError(cause, error_number, std::move(path));
}

std::intptr_t StoryFile::OpenHandle(const std::string& path, bool& regular, int& error) {
  std::wstring name;
  if (!ToSystemName(path, name)) {
    error = ERROR_FILENAME_EXCED_RANGE;
    return -1;
  }
  // Others may read the file while it is open but not write it; a file that
  // another program holds open for writing fails with a sharing violation.
  // A folder opens only with backup semantics, so it is refused as access
  // denied, as the reader's opening of one always was.
  const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = static_cast<int>(::GetLastError());
    return -1;
  }
  regular = ::GetFileType(h) == FILE_TYPE_DISK;
  return reinterpret_cast<std::intptr_t>(h);
}

void StoryFile::Close() {
  if (handle_ != -1) ::CloseHandle(Handle(handle_));
  handle_ = -1;
}

std::uint64_t StoryFile::Size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(Handle(handle_), &size) || size.QuadPart < 0) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

// NOLINTNEXTLINE(readability-make-member-function-const)
std::size_t StoryFile::ReadSome(char* out, std::size_t size, int& error) {
  const HANDLE h = Handle(handle_);
  DWORD want = ReadSize(size);
  if (!regular_) {
    // A pipe is read only as far as it holds bytes now: a read that would
    // wait for its writer fails instead, as a pipe that never waits says.
    // A device that is not a pipe cannot be asked, and fails the same way.
    DWORD available = 0;
    if (!::PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) {
      const DWORD e = ::GetLastError();
      if (e == ERROR_BROKEN_PIPE) return 0;  // the writer is gone: the end
      error = static_cast<int>(e == ERROR_INVALID_FUNCTION || e == ERROR_INVALID_HANDLE ? ERROR_NO_DATA : e);
      return 0;
    }
    if (available == 0) {
      error = ERROR_NO_DATA;
      return 0;
    }
    want = std::min(want, available);
  }
  DWORD got = 0;
  if (!::ReadFile(h, out, want, &got, nullptr)) {
    const DWORD e = ::GetLastError();
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return 0;
    error = static_cast<int>(e);
    return 0;
  }
  return got;
}

std::size_t StoryFile::ReadAt(char* out, std::size_t size, std::uint64_t offset, int& error) const {
  std::size_t done = 0;
  while (done < size) {
    // An offset in the request reads there whatever another thread's read
    // did to the handle's position.
    OVERLAPPED at{};
    const std::uint64_t where = offset + done;
    at.Offset = static_cast<DWORD>(where);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    DWORD got = 0;
    if (!::ReadFile(Handle(handle_), out + done, ReadSize(size - done), &got, &at)) {
      const DWORD e = ::GetLastError();
      if (e != ERROR_HANDLE_EOF) error = static_cast<int>(e);
      break;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

// NOLINTNEXTLINE(readability-make-member-function-const)
int StoryFile::Rewind() {
  if (!regular_) return 0;
  const LARGE_INTEGER start{};
  return ::SetFilePointerEx(Handle(handle_), start, nullptr, FILE_BEGIN) ? 0 : static_cast<int>(::GetLastError());
}

// Both made full by the system's own rule, as CreateFileW makes them, and
// compared as the file system does, without regard to case.
bool StaysInside(const std::string& path, const std::string& folder) {
  SystemName name, base;
  if (!ToSystemName(path, name) || !ToSystemName(folder, base)) return false;
  const std::wstring full = PlainFullName(name), inside = PlainFullName(base);
  if (full.empty() || inside.empty()) return false;
  const std::wstring prefix = inside.back() == L'\\' ? inside : inside + L'\\';
  return full.size() > prefix.size() &&
         ::CompareStringOrdinal(full.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

std::string FileSystemName(const std::string& /*path*/) { return {}; }

int LookUpError(const std::string& path) {
  std::wstring name;
  if (!ToSystemName(path, name)) return ERROR_FILENAME_EXCED_RANGE;
  return ::GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES ? static_cast<int>(::GetLastError()) : 0;
}

void* AllocatePages(std::size_t bytes, bool /*huge*/) {
  // Large pages need a privilege a reader does not hold; committed pages
  // are zeroed and only take memory once touched.
  return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreePages(void* pages, std::size_t /*bytes*/) { ::VirtualFree(pages, 0, MEM_RELEASE); }

}  // namespace velmora
