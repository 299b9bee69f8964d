// The engine's file layer on POSIX systems (Linux, and the page's runtime).
#include "engine/io_error.h"
#include "engine/story_file.h"
#include "engine/system_name.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velmora {
namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Linux says ENOENT both for a missing file and for a missing folder on the
// way to it; the reader tells them apart, so look at the folder, by its
// UTF-8 name too.
bool FolderExists(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (IsFolder(folder)) return true;
  const std::string other = FileSystemName(folder);
  return !other.empty() && IsFolder(other);
}

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

// `name` from CP932 to UTF-8 by the C library's converter; empty when it is
// not CP932 or there is no converter.
std::string Cp932ToUtf8(const std::string& name) {
  const iconv_t convert = ::iconv_open("UTF-8", "CP932");
  // (iconv_t)-1 is how iconv_open says it has no such converter.
  if (convert == reinterpret_cast<iconv_t>(-1)) return {};  // NOLINT(performance-no-int-to-ptr)
  std::string utf8(name.size() * 3 / 2 + 4, '\0');
  // iconv takes its input as char* and does not write it.
  char* in = const_cast<char*>(name.data());
  char* out = utf8.data();
  std::size_t in_left = name.size(), out_left = utf8.size();
  const bool whole = ::iconv(convert, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1) && in_left == 0;
  ::iconv_close(convert);
  if (!whole) return {};
  utf8.resize(utf8.size() - out_left);
  return utf8;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string FileSystemName(const std::string& path) {
  const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  if (std::none_of(path.begin(), path.end(), high) || Exists(path)) return {};
  // Part by part, each as it stands where the file system has it so (the
  // working folder's own names) and in UTF-8 where only that is there.
  std::string found;
  bool converted = false;
  for (std::size_t start = 0;;) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, slash - start);
    std::string next = found + part;
    if (std::any_of(part.begin(), part.end(), high) && !Exists(next)) {
      const std::string utf8 = Cp932ToUtf8(part);
      if (utf8.empty() || utf8 == part) return {};
      next = found + utf8;
      if (!Exists(next)) return {};
      converted = true;
    }
    found = std::move(next);
    if (slash == path.size()) break;
    found += '/';
    start = slash + 1;
  }
  return converted ? found : std::string();
}

bool StaysInside(const std::string& /*path*/, const std::string& /*folder*/) { return true; }

const bool kNamesAreBytes = true;
const int kFileNotFoundError = ENOENT;
const int kFileTooLargeError = EFBIG;
const int kAccessDeniedError = EACCES;

IoError IoError::FromSystem(int error_number, std::string path) {
  IoCause cause = IoCause::kOther;
  switch (error_number) {
    case ENOENT:
      // A path cut by a NUL byte names no file at all, whatever its folder.
      cause =
          path.find('\0') != std::string::npos || FolderExists(path) ? IoCause::kFileNotFound : IoCause::kPathNotFound;
      break;
    case ENOTDIR:
      cause = IoCause::kPathNotFound;
      break;
    case EMFILE:
    case ENFILE:
      cause = IoCause::kTooManyOpenFiles;
      break;
    case EACCES:
    case EPERM:
      cause = IoCause::kAccessDenied;
      break;
    default:
      break;
  }
  return IoError(cause, error_number, std::move(path));
}

std::intptr_t StoryFile::OpenHandle(const std::string& path, bool& regular, int& error) {
  // POSIX has no sharing modes: others may write the file while it is read,
  // which the readers of it allow for (a file that changed is read again).
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ENOENT) {
    if (const std::string other = FileSystemName(path); !other.empty()) {
      do {
        fd = ::open(other.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      } while (fd < 0 && errno == EINTR);
    } else {
      errno = ENOENT;
    }
  }
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  // What a pipe holds depends on when its writer writes: the reader would
  // have to wait for it, and never does, so it fails as a read that would
  // wait, whether a writer is there yet or not.
  if (known && S_ISFIFO(st.st_mode)) {
    ::close(fd);
    error = EAGAIN;
    return -1;
  }
  regular = known && S_ISREG(st.st_mode);
  return fd;
}

void StoryFile::Close() {
  if (handle_ != -1) ::close(Fd(handle_));
  handle_ = -1;
}

std::uint64_t StoryFile::Size() const {
  struct stat st {};
  if (::fstat(Fd(handle_), &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

// Not const: reading moves the file's position.
// NOLINTNEXTLINE(readability-make-member-function-const)
std::size_t StoryFile::ReadSome(char* out, std::size_t size, int& error) {
  for (;;) {
    const ssize_t got = ::read(Fd(handle_), out, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) {
      error = errno;
      return 0;
    }
  }
}

std::size_t StoryFile::ReadAt(char* out, std::size_t size, std::uint64_t offset, int& error) const {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(Fd(handle_), out + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// Not const: it moves the file's position.
// NOLINTNEXTLINE(readability-make-member-function-const)
int StoryFile::Rewind() { return ::lseek(Fd(handle_), 0, SEEK_SET) < 0 && errno != ESPIPE ? errno : 0; }

bool ToSystemName(std::string_view path, SystemName& name) {
  name.assign(path);
  return true;
}

bool FromSystemName(const SystemName& name, std::string& path) {
  path = name;
  return true;
}

int LookUpError(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return 0;
  const int error = errno;
  return error == ENOENT && !FileSystemName(path).empty() ? 0 : error;
}

void* AllocatePages(std::size_t bytes, bool huge) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  // Fewer, larger pages make copies and random reads over the memory cheaper.
  if (huge) ::madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

void FreePages(void* pages, std::size_t bytes) { ::munmap(pages, bytes); }

}  // namespace velmora
