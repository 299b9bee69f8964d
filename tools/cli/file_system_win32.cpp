// The tools' file interface on Windows: the platform's wide calls on the
// names the engine's conversion makes, and the C run-time's descriptors,
// binary, over their handles.
#include "tools/cli/file_system.h"

#include "engine/system_name.h"

#include <fcntl.h>
#include <io.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cwchar>

namespace velmora {
namespace {

// The system's numbers as errno's, for messages the tools share with POSIX.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return EINVAL;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    default:
      return EIO;
  }
}

int LastErrno() { return ErrnoOf(::GetLastError()); }

// `path` as the system takes it, through the one conversion; false for a
// path with a NUL byte, which the system would cut there, so it names no file.
bool Named(const std::string& path, std::wstring& name) {
  return path.find('\0') == std::string::npos && ToSystemName(path, name);
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A handle closed with the object.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (ok()) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle that only looks: no access to the bytes, any sharing, folders too.
HANDLE OpenToLook(const std::wstring& name, bool follow_links) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

FileFacts FactsOf(HANDLE h, bool follow_links) {
  FileFacts facts;
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    facts.kind = FileKind::kOther;
    return facts;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) {
    facts.error = LastErrno();
    return facts;
  }
  facts.identity = {info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  const DWORD attributes = info.dwFileAttributes;
  facts.kind = !follow_links && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileKind::kLink
               : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0                    ? FileKind::kFolder
                                                                                 : FileKind::kRegular;
  facts.read_only = facts.kind == FileKind::kRegular && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return facts;
}

// The system's handle under the run-time's descriptor `fd`, which the
// run-time keeps as an integer.
HANDLE HandleOf(int fd) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

FileFacts Missing(int error) {
  FileFacts facts;
  facts.error = error;
  return facts;
}

// A descriptor over `h`, which it then owns; -1 with `error` set.
int Descriptor(HANDLE h, int flags, int& error) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) {
    error = EMFILE;
    ::CloseHandle(h);
  }
  return fd;
}

// The whole path the system makes of `name`, "." and ".." resolved; empty
// when it cannot.
std::wstring Whole(const std::wstring& name) {
  const DWORD needed = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring whole(needed, L'\0');
  const DWORD size = ::GetFullPathNameW(name.c_str(), needed, whole.data(), nullptr);
  if (size == 0 || size >= needed) return {};
  whole.resize(size);
  return whole;
}

// Where the part of `whole` before its last separator ends, or npos at the top.
std::size_t LastSeparator(const std::wstring& whole) {
  const std::size_t at = whole.find_last_of(L"\\/");
  if (at == std::wstring::npos || at + 1 == whole.size()) return std::wstring::npos;
  // "C:\" and "\\?\C:\" are the top.
  if (at > 0 && whole[at - 1] == L':') return std::wstring::npos;
  return at;
}

// The "\\?\" form taken off where the path is short enough to go without it,
// so that the names the tools say are the ones people typed.
std::wstring Plain(std::wstring path) {
  constexpr std::size_t kLongestPlainName = MAX_PATH - 12;
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0 && path.size() - 6 < kLongestPlainName) return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() - 4 < kLongestPlainName) return path.substr(4);
  return path;
}

// The final path of the file open on `h`, its links followed.
std::wstring FinalPath(HANDLE h) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size == 0) return {};
    if (size < path.size()) {
      path.resize(size);
      return path;
    }
    path.resize(size + 1);
  }
}

// The temporary files an interrupt removes, as names a handler may read: a
// slot is in use while its first character is not NUL, which is written last.
constexpr int kSlots = 8;
constexpr std::size_t kLongestTemporary = 8192;
wchar_t g_temporaries[kSlots][kLongestTemporary];

// Windows runs the handler on a thread of its own; the signal raised again
// with its default action ends the process.
void RemoveTemporariesAndEnd(int signal) {
  for (auto& name : g_temporaries) {
    if (name[0] != L'\0') ::DeleteFileW(name);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void RemoveOnInterrupt() {
  static std::atomic<bool> installed = false;
  if (installed.exchange(true)) return;
  for (const int signal : {SIGINT, SIGTERM, SIGBREAK}) std::signal(signal, RemoveTemporariesAndEnd);
}

}  // namespace

FileFacts LookUp(const std::string& path, bool follow_links) {
  std::wstring name;
  if (!Named(path, name)) return Missing(ENOENT);
  // A device's own namespace (pipes among it) is never opened just to look:
  // a pipe's server would take the look for a client.
  if (name.rfind(L"\\\\.\\", 0) == 0) {
    FileFacts facts;
    facts.kind = FileKind::kOther;
    return facts;
  }
  const Handle h(OpenToLook(name, follow_links));
  if (h.ok()) return FactsOf(h.get(), follow_links);
  const int error = LastErrno();
  // A file another program holds with no sharing at all is there all the same.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (error == EACCES && ::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
    FileFacts facts;
    facts.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kFolder : FileKind::kRegular;
    facts.read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return facts;
  }
  return Missing(error);
}

FileFacts LookUpOpen(int fd) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return Missing(EBADF);
  return FactsOf(h, true);
}

std::string RealPath(const std::string& path, int& error) {
  std::wstring name;
  if (!Named(path, name)) {
    error = ENOENT;
    return {};
  }
  std::wstring there = Whole(name);
  if (there.empty()) {
    error = LastErrno();
    return {};
  }
  // The longest part that is there, its links followed, and the rest as it stands.
  std::wstring rest;
  std::wstring real;
  for (;;) {
    const Handle h(OpenToLook(there, true));
    if (h.ok()) {
      // Wine tells no final path past MAX_PATH: the path as the system made
      // it whole then, its links as they stand.
      real = FinalPath(h.get());
      if (real.empty()) real = there;
      break;
    }
    const DWORD why = ::GetLastError();
    const std::size_t cut = LastSeparator(there);
    if ((why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) || cut == std::wstring::npos) {
      // Nothing of it is there, or what is cannot be looked at: the whole path as the system makes it.
      real = there;
      break;
    }
    rest.insert(0, there, cut, std::wstring::npos);
    there.resize(cut);
  }
  std::string found;
  if (!FromSystemName(Plain(real + rest), found)) {
    error = EILSEQ;
    return {};
  }
  return found;
}

std::string PathIn(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path.push_back('\\');
  return path.append(name);
}

std::vector<std::string> FolderNames(const std::string& folder, int& error, std::size_t* unnamed) {
  std::vector<std::string> names;
  std::wstring name;
  if (!Named(folder, name)) {
    error = ENOENT;
    return names;
  }
  if (!name.empty() && !IsSeparator(name.back())) name.push_back(L'\\');
  name.push_back(L'*');
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(name.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    if (::GetLastError() != ERROR_FILE_NOT_FOUND) error = LastErrno();
    return names;
  }
  do {
    const std::wstring entry = found.cFileName;
    if (entry == L"." || entry == L"..") continue;
    std::string bytes;
    if (FromSystemName(entry, bytes)) {
      names.push_back(std::move(bytes));
    } else if (unnamed != nullptr) {
      ++*unnamed;
    }
  } while (::FindNextFileW(search, &found));
  if (::GetLastError() != ERROR_NO_MORE_FILES) error = LastErrno();
  ::FindClose(search);
  return names;
}

int MakeFolders(const std::string& folder) {
  std::wstring name;
  if (!Named(folder, name)) return ENOENT;
  std::wstring whole = Whole(name);
  if (whole.empty()) return LastErrno();
  while (!whole.empty() && IsSeparator(whole.back()) && LastSeparator(whole) != std::wstring::npos) whole.pop_back();
  // Up to the nearest folder that is there, then each one below it made.
  std::vector<std::size_t> missing;
  for (std::wstring at = whole;;) {
    const DWORD attributes = ::GetFileAttributesW(at.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return missing.empty() ? EEXIST : ENOTDIR;
      break;
    }
    const std::size_t cut = LastSeparator(at);
    missing.push_back(at.size());
    if (cut == std::wstring::npos) break;
    at.resize(cut);
  }
  std::reverse(missing.begin(), missing.end());
  for (const std::size_t size : missing) {
    if (!::CreateDirectoryW(whole.substr(0, size).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return LastErrno();
    }
  }
  return 0;
}

int OpenToRead(const std::string& path, int& error) {
  std::wstring name;
  if (!Named(path, name)) {
    error = ENOENT;
    return -1;
  }
  // Shared as the run-time's own open shares: others may read and write it meanwhile.
  const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = LastErrno();
    return -1;
  }
  return Descriptor(h, _O_RDONLY, error);
}

int CreateTemporary(const std::string& path, int& error, int& slot) {
  slot = -1;
  std::wstring name;
  if (!Named(path, name)) {
    error = ENOENT;
    return -1;
  }
  RemoveOnInterrupt();
  // CREATE_NEW fails on whatever is at the name, a link included.
  const HANDLE h =
      ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = LastErrno();
    return -1;
  }
  slot = NoteTemporary(path);
  error = 0;
  return Descriptor(h, _O_WRONLY, error);
}

int OpenToAppend(const std::string& path, int& error) {
  std::wstring name;
  if (!Named(path, name)) {
    error = ENOENT;
    return -1;
  }
  // The link itself is what opens at a link's name, and is refused.
  const HANDLE h = ::CreateFileW(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = LastErrno();
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ::CloseHandle(h);
    error = ELOOP;
    return -1;
  }
  return Descriptor(h, _O_WRONLY, error);
}

int OpenScratchFile(int& error) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (::GetTempPathW(MAX_PATH + 1, folder) == 0 || ::GetTempFileNameW(folder, L"vel", 0, name) == 0) {
    error = LastErrno();
    return -1;
  }
  const HANDLE h = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = LastErrno();
    ::DeleteFileW(name);
    return -1;
  }
  return Descriptor(h, _O_RDWR, error);
}

int Rewind(int fd) { return ::_lseeki64(fd, 0, SEEK_SET) == 0 ? 0 : errno; }

int SetMode(int /*fd*/, unsigned /*mode*/) { return 0; }

long ReadSome(int fd, char* data, std::size_t size, int& error) {
  const int n = ::_read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
  if (n < 0) error = errno;
  return n;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const int n = ::_write(fd, bytes.data(), static_cast<unsigned>(std::min<std::size_t>(bytes.size(), INT_MAX)));
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int CloseFile(int fd) { return ::_close(fd) == 0 ? 0 : errno; }

bool IsTerminal(int fd) {
  const HANDLE h = HandleOf(fd);
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

int RenameOver(const std::string& from, const std::string& to) {
  std::wstring old_name, new_name;
  if (!Named(from, old_name) || !Named(to, new_name)) return ENOENT;
  // Windows' rename refuses a target that is there; this call replaces it.
  return ::MoveFileExW(old_name.c_str(), new_name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : LastErrno();
}

int RemoveFile(const std::string& path) {
  std::wstring name;
  if (!Named(path, name)) return ENOENT;
  return ::DeleteFileW(name.c_str()) ? 0 : LastErrno();
}

int NoteTemporary(const std::string& path) {
  std::wstring name;
  if (!Named(path, name) || name.empty() || name.size() >= kLongestTemporary) return -1;
  RemoveOnInterrupt();
  for (int i = 0; i < kSlots; ++i) {
    if (g_temporaries[i][0] == L'\0') {
      std::wmemcpy(g_temporaries[i] + 1, name.c_str() + 1, name.size());
      std::atomic_thread_fence(std::memory_order_release);
      g_temporaries[i][0] = name[0];
      return i;
    }
  }
  return -1;
}

void ForgetTemporary(int slot) {
  if (slot >= 0 && slot < kSlots) g_temporaries[slot][0] = L'\0';
}

// A closed standard descriptor gets NUL the wrong way round, as on POSIX.
void ReserveStandardStreams() {
  for (const int fd : {0, 1, 2}) {
    if (::_get_osfhandle(fd) == -1) {
      const int null = ::_open("NUL", fd == 0 ? _O_WRONLY : _O_RDONLY);
      if (null >= 0 && null != fd) {
        ::_dup2(null, fd);
        ::_close(null);
      }
    }
    ::_setmode(fd, _O_BINARY);
  }
}

// Windows has no signal for a file past its size limit: a write says so itself.
void ReportFileSizeLimit() {}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  // Arguments handed in by the program itself, not its command line's, stay as they are.
  if (count == argc) {
    for (int i = 1; i < count; ++i) {
      std::string bytes;
      if (FromSystemName(wide[i], bytes)) arguments[static_cast<std::size_t>(i - 1)] = std::move(bytes);
    }
  }
  ::LocalFree(wide);
  return arguments;
}

std::string ProgramFolder() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (size == 0) return {};
    if (size < self.size()) {
      self.resize(size);
      break;
    }
    self.resize(self.size() * 2);
  }
  const std::size_t cut = self.find_last_of(L"\\/");
  std::string folder;
  if (cut == std::wstring::npos || !FromSystemName(Plain(self.substr(0, cut)), folder)) return {};
  return folder;
}

namespace {

// `path` with its ".." resolved, for a command line people read.
std::string RealPathOr(const std::string& path) {
  int error = 0;
  std::string real = RealPath(path, error);
  return real.empty() ? path : real;
}

}  // namespace

std::string ToolCommand(const std::string& name) {
  const std::wstring program = std::wstring(name.begin(), name.end()) + L".exe";
  if (const wchar_t* path = ::_wgetenv(L"PATH")) {
    for (const wchar_t* at = path; *at != L'\0';) {
      const wchar_t* end = std::wcschr(at, L';');
      std::wstring file(at, end != nullptr ? end : at + std::wcslen(at));
      if (!file.empty()) {
        file.append(L"\\").append(program);
        const DWORD attributes = ::GetFileAttributesW(file.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return name;
      }
      if (end == nullptr) break;
      at = end + 1;
    }
  }
  const std::string self = ProgramFolder();
  if (!self.empty()) {
    // Installed beside this program, or built in the build tree's tools\ folder.
    const std::string folder = name.substr(name.find('-') + 1);
    for (const std::string& beside :
         {PathIn(self, name + ".exe"), PathIn(PathIn(PathIn(self, ".."), folder), name + ".exe")}) {
      if (LookUp(beside).kind == FileKind::kRegular) return RealPathOr(beside);
    }
  }
  return name;
}

}  // namespace velmora
