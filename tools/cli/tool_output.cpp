#include "tools/cli/tool_output.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

namespace velmora {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// The temporary files an interrupt removes, as names a signal handler may
// read: a slot is in use while its first byte is not NUL, which is written
// last, so that a handler never sees half a name.
constexpr int kSlots = 8;
char g_temporaries[kSlots][4096];

int Claim(const std::string& path) {
  if (path.empty() || path.size() >= sizeof g_temporaries[0]) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_temporaries[i][0] == '\0') {
      std::memcpy(g_temporaries[i] + 1, path.c_str() + 1, path.size());
      std::atomic_signal_fence(std::memory_order_release);
      g_temporaries[i][0] = path[0];
      return i;
    }
  }
  return -1;
}

void Release(int slot) {
  if (slot >= 0) g_temporaries[slot][0] = '\0';
}

void RemoveAndEnd(int signal) {
  for (auto& name : g_temporaries) {
    if (name[0] != '\0') ::unlink(name);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void RemoveOnInterrupt() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, RemoveAndEnd);
}

// The path with the links of the part of it that is there resolved, for a
// name that may not be there yet; empty, with errno set, when it cannot be.
std::string ResolvedName(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  if (ec) {
    errno = ec.value();
    return {};
  }
  return resolved.string();
}

// Whether `resolved` is `folder` or lies under it, both with their links resolved.
bool Under(const std::string& resolved, const std::string& folder) {
  if (resolved.empty()) return false;
  return resolved == folder || (resolved.starts_with(folder) && (folder == "/" || resolved[folder.size()] == '/'));
}

}  // namespace

void FdOutput::WriteOut(const char* data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void FdOutput::Write(std::string_view bytes) {
  if (error_ != 0) return;
  if (buffer_.size() + bytes.size() <= kBufferSize) {
    buffer_.append(bytes);
    return;
  }
  Flush();
  if (bytes.size() >= kBufferSize) {
    WriteOut(bytes.data(), bytes.size());
  } else {
    buffer_.append(bytes);
  }
}

bool FdOutput::Flush() {
  if (!buffer_.empty()) {
    WriteOut(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  return error_ == 0;
}

std::streamsize FdOutput::xsputn(const char* s, std::streamsize n) {
  Write(std::string_view(s, static_cast<std::size_t>(n)));
  return error_ == 0 ? n : 0;
}

FdOutput::int_type FdOutput::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return Flush() ? traits_type::not_eof(c) : traits_type::eof();
  const char ch = traits_type::to_char_type(c);
  Write(std::string_view(&ch, 1));
  return error_ == 0 ? c : traits_type::eof();
}

bool InsideStoryText(const std::string& path, const OutputRules& rules) {
  if (rules.story_text.empty()) return false;
  char* real = ::realpath(rules.story_text.c_str(), nullptr);
  if (real == nullptr) return false;
  const std::string folder(real);
  std::free(real);
  const std::string resolved = ResolvedName(path);
  return Under(resolved, folder);
}

ReplacingFile::ReplacingFile(std::string target, const OutputRules& rules) : target_(std::move(target)) {
  std::optional<unsigned> mode;
  if (Check(rules, mode)) Create(mode);
}

bool ReplacingFile::Check(const OutputRules& rules, std::optional<unsigned>& mode) {
  if (target_.empty()) return Refuse("no file name");
  if (target_.find('\0') != std::string::npos) return Refuse("a file name with a NUL byte");
  struct stat st {};
  const bool there = ::lstat(target_.c_str(), &st) == 0;
  if (!there && errno != ENOENT) return Fail(errno);
  if (there && S_ISLNK(st.st_mode)) {
    if (!rules.follow_links) return Refuse("it is a symbolic link");
    char* real = ::realpath(target_.c_str(), nullptr);
    if (real == nullptr) return Refuse("it is a symbolic link to nothing that can be written");
    written_ = real;
    std::free(real);
    if (::stat(written_.c_str(), &st) != 0) return Fail(errno);
  } else {
    written_ = ResolvedName(target_);
    if (written_.empty()) return Fail(errno);
  }
  // What is there keeps its type: only a regular file is replaced, and by one.
  if (there && S_ISDIR(st.st_mode)) return Refuse("it is a folder");
  if (there && !S_ISREG(st.st_mode)) return Refuse("it is not a regular file (a device, a pipe or a socket)");
  // A rename needs only the folder's leave, which must not overrule the file's own.
  if (there && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Refuse("it is read-only");
  if (InsideStoryText(written_, rules)) return Refuse(kInsideStoryText);
  if (there) mode = st.st_mode & 0777;
  return true;
}

void ReplacingFile::Create(std::optional<unsigned> mode) {
  const std::size_t slash = written_.rfind('/');
  const std::string folder = written_.substr(0, slash + 1);
  const std::string name = written_.substr(slash + 1);
  RemoveOnInterrupt();
  std::random_device seed;
  std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ static_cast<std::uint64_t>(::getpid()));
  // An interrupt between making the file and noting its name would leave it behind.
  sigset_t interrupts, before;
  sigemptyset(&interrupts);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signal);
  ::pthread_sigmask(SIG_BLOCK, &interrupts, &before);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    temporary_.assign(folder).append(".").append(name).append(".").append(suffix);
    // 0666 less the umask, as a new file written in place would have.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  const int error = errno;
  if (fd_ >= 0) slot_ = Claim(temporary_);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (fd_ < 0) {
    Fail(error);
    temporary_.clear();
    return;
  }
  // A file replaced keeps its mode.
  if (mode && ::fchmod(fd_, *mode) != 0) Fail(errno);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  Release(slot_);
}

bool ReplacingFile::Commit() {
  if (fd_ < 0 || error_ != 0) return false;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    error_ = errno;
    return false;
  }
  // Whatever took the target's place meanwhile is not replaced unless it too is a regular file.
  struct stat st {};
  if (::lstat(written_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    Refuse("it is no longer a regular file");
    return false;
  }
  if (::rename(temporary_.c_str(), written_.c_str()) != 0) {
    error_ = errno;
    return false;
  }
  committed_ = true;
  Release(slot_);
  slot_ = -1;
  return true;
}

std::string ReplacingFile::Why() const {
  if (!refusal_.empty()) return "cannot write '" + target_ + "': " + refusal_;
  return WriteErrorText(error_ != 0 ? error_ : EIO, target_);
}

void ReplacingFile::Say(std::string_view tool) const {
  const std::string line = std::string(tool) + ": " + Why() + "\n";
  std::fputs(line.c_str(), stderr);
}

void ReserveStandardStreams() {
  for (const int fd : {0, 1, 2}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

void ReportFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

std::string WriteErrorText(int error, std::string_view what) {
  std::string text = "write error";
  if (!what.empty()) text.append(" on ").append(what);
  return text.append(": ").append(std::strerror(error));
}

void SayWriteError(std::string_view tool, int error, std::string_view what) {
  const std::string line = std::string(tool) + ": " + WriteErrorText(error, what) + "\n";
  std::fputs(line.c_str(), stderr);
}

bool CloseStandardOutput(std::string_view tool, FdOutput& out) {
  int error = out.Flush() ? 0 : out.error();
  if (::close(1) != 0 && error == 0) error = errno;
  if (error == 0) return true;
  SayWriteError(tool, error);
  return false;
}

}  // namespace velmora
