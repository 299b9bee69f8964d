// The engine's file layer on Windows, on the platform's own calls.
#include "engine/io_error.h"
#include "engine/story_file.h"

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

// The handle kept as an integer, so that the interface names no Win32 type.
// NOLINTNEXTLINE(performance-no-int-to-ptr)
HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The UTF-16 name the ANSI calls would make of `path` on a Japanese Windows,
// whatever this one's code page: bytes that are not CP932 become what that
// code page's table makes of them. Forward slashes and ".." are the system's
// own to resolve. False when the path is too long to convert.
bool WideName(const std::string& path, std::wstring& name) {
  name.clear();
  if (path.empty()) return true;
  if (path.size() > INT_MAX) return false;
  const int size = static_cast<int>(path.size());
  const int wide = ::MultiByteToWideChar(kCp932, 0, path.data(), size, nullptr, 0);
  if (wide <= 0) return false;
  name.resize(static_cast<std::size_t>(wide));
  return ::MultiByteToWideChar(kCp932, 0, path.data(), size, name.data(), wide) == wide;
}

// The full path the system makes of `name`; empty when it cannot.
std::wstring FullName(const std::wstring& name) {
  const DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD got = ::GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return {};
  full.resize(got);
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
  if (!WideName(path, name)) {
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
  std::wstring name, base;
  if (!WideName(path, name) || !WideName(folder, base)) return false;
  const std::wstring full = FullName(name), inside = FullName(base);
  if (full.empty() || inside.empty()) return false;
  const std::wstring prefix = inside.back() == L'\\' ? inside : inside + L'\\';
  return full.size() > prefix.size() &&
         ::CompareStringOrdinal(full.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

std::string FileSystemName(const std::string& /*path*/) { return {}; }

int LookUpError(const std::string& path) {
  std::wstring name;
  if (!WideName(path, name)) return ERROR_FILENAME_EXCED_RANGE;
  return ::GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES ? static_cast<int>(::GetLastError()) : 0;
}

void* AllocatePages(std::size_t bytes, bool /*huge*/) {
  // Large pages need a privilege a reader does not hold; committed pages
  // are zeroed and only take memory once touched.
  return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreePages(void* pages, std::size_t /*bytes*/) { ::VirtualFree(pages, 0, MEM_RELEASE); }

}  // namespace velmora
