// The tools' calls on files and signals on POSIX systems: what a tool may
// write over and how, where another tool is, its standard streams.
#include "tools/cli/tool_files.h"
#include "tools/cli/tool_output.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>

namespace velmora {

int OpenToRead(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

std::string ToolCommand(const std::string& name) {
  namespace fs = std::filesystem;
  const auto runnable = [](const fs::path& p) { return ::access(p.c_str(), X_OK) == 0 && fs::is_regular_file(p); };
  if (const char* path = std::getenv("PATH")) {
    std::stringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
      if (!dir.empty() && runnable(fs::path(dir) / name)) return name;
    }
  }
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    // Installed beside this program, or built in the build tree's tools/ folder.
    const std::string folder = name.substr(name.find('-') + 1);
    for (const fs::path& beside : {self.parent_path() / name, self.parent_path() / ".." / folder / name}) {
      if (runnable(beside)) return beside.lexically_normal().string();
    }
  }
  return name;
}

namespace {

void RemoveOnInterrupt() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, RemoveTemporariesAndEnd);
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
  if (fd_ >= 0) slot_ = ClaimTemporary(temporary_);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (fd_ < 0) {
    Fail(error);
    temporary_.clear();
    return;
  }
  // A file replaced keeps its mode.
  if (mode && ::fchmod(fd_, *mode) != 0) Fail(errno);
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
  ReleaseTemporary(slot_);
  slot_ = -1;
  return true;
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

}  // namespace velmora
