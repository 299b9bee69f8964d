// The tools' file interface on POSIX systems.
#include "tools/cli/file_system.h"

#include "engine/system_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace velmora {
namespace {

FileFacts FactsOf(const struct stat& st) {
  FileFacts facts;
  facts.kind = S_ISREG(st.st_mode)   ? FileKind::kRegular
               : S_ISDIR(st.st_mode) ? FileKind::kFolder
               : S_ISLNK(st.st_mode) ? FileKind::kLink
                                     : FileKind::kOther;
  facts.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  // This looks at the mode bits alone, not at whether this process may write: 0444 counts as
  // read-only, 0644 does not.
  facts.read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  // The mask keeps the permission, set-id and sticky bits and drops the file type, so 0100644
  // becomes 0644.
  facts.mode = st.st_mode & 07777;
  return facts;
}

FileFacts Missing(int error) {
  FileFacts facts;
  facts.error = error;
  return facts;
}

// A path with a NUL byte names no file: the system would stop reading it
// there. Every path goes through the one conversion, which on POSIX keeps
// the bytes as they are.
bool Named(const std::string& path, SystemName& name) {
  return path.find('\0') == std::string::npos && ToSystemName(path, name);
}

// `call` must return a negative number and set errno when it fails. Any failure but EINTR ends the
// loop, with errno still there for the caller to read.
template <typename Call>
int Retried(const Call& call) {
  int result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// The temporary files an interrupt removes, as names a signal handler may
// read: a slot is in use while its first byte is not NUL, which is written
// last, so that a handler never sees half a name.
constexpr int kSlots = 8;
// Fixed storage, because a signal handler must not allocate. Each slot holds a name of up to 4095
// bytes and its NUL.
char g_temporaries[kSlots][4096];

// The signal, raised again with its default action, ends the process once
// the handler returns.
void RemoveTemporariesAndEnd(int signal) {
  for (auto& name : g_temporaries) {
    if (name[0] != '\0') ::unlink(name);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// CreateTemporary blocks this same list, so a signal added here is both handled and held back
// there.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveOnInterrupt() {
  static std::atomic<bool> installed = false;
  if (installed.exchange(true)) return;
  for (const int signal : kInterrupts) std::signal(signal, RemoveTemporariesAndEnd);
}

}  // namespace

FileFacts LookUp(const std::string& path, bool follow_links) {
  SystemName name;
  if (!Named(path, name)) return Missing(ENOENT);
  struct stat st {};
  const int found = follow_links ? ::stat(name.c_str(), &st) : ::lstat(name.c_str(), &st);
  return found == 0 ? FactsOf(st) : Missing(errno);
}

FileFacts LookUpOpen(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? FactsOf(st) : Missing(errno);
}

// An empty result means failure, with `error` set; on success `error` is left as it was.
std::string RealPath(const std::string& path, int& error) {
  SystemName name;
  if (!Named(path, name) || name.empty()) {
    error = ENOENT;
    return {};
  }
  if (name.front() != '/') {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec) {
      error = ec.value();
      return {};
    }
    // The slash goes in first and the current folder before it: "a/b" in /home becomes "/a/b",
    // then "/home/a/b".
    name.insert(0, "/").insert(0, here.native());
  }
  // Part by part, each link followed where it leads, there or not (a link to
  // a file not made yet leads to where that file will be), and "." and ".."
  // taken as the system takes them, after the links before them.
  std::vector<std::string> pending;  // the parts still to walk, the next one last
  // Empty parts are dropped and the rest go on reversed: "a//b" pushes "b", then "a", so "a" is
  // popped first.
  const auto push_parts = [&](std::string_view parts) {
    std::vector<std::string> in_order;
    for (std::size_t at = 0; at <= parts.size();) {
      const std::size_t slash = std::min(parts.find('/', at), parts.size());
      if (slash > at) in_order.emplace_back(parts.substr(at, slash - at));
      at = slash + 1;
    }
    pending.insert(pending.end(), in_order.rbegin(), in_order.rend());
  };
  push_parts(name);
  std::string resolved;  // "" for the top
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      // The last part goes: "/a/b" becomes "/a", and "/a" becomes "". At the top, ".." stays at
      // the top. A non-empty `resolved` starts with a slash, so rfind finds one.
      resolved.resize(resolved.empty() ? 0 : resolved.rfind('/'));
      continue;
    }
    std::string candidate = resolved;
    candidate.append("/").append(part);
    struct stat st {};
    // A part that lstat cannot look at is not an error here: it is added as it stands, which is
    // how paths not made yet get through.
    if (::lstat(candidate.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      // As many links as the system follows in one path.
      if (++links > 40) {
        error = ELOOP;
        return {};
      }
      // The spare byte shows a cut-off target: a 10-byte link gets 11 bytes, and a readlink that
      // fills all 11 is refused. Some links, as in /proc, report size 0 and get 4096.
      std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
      const ssize_t size = ::readlink(candidate.c_str(), target.data(), target.size());
      if (size < 0 || static_cast<std::size_t>(size) >= target.size()) {
        error = size < 0 ? errno : ENAMETOOLONG;
        return {};
      }
      target.resize(static_cast<std::size_t>(size));
      // A relative target goes on from the folder that holds the link, as `resolved` has not taken
      // the link's own name. Its parts are walked before those still pending: in /a/l/x with l
      // leading to ../b, the walk goes back to the top, then to /b and /b/x.
      if (target.starts_with('/')) resolved.clear();
      push_parts(target);
      continue;
    }
    resolved = candidate;
  }
  if (resolved.empty()) resolved = "/";
  std::string found;
  if (!FromSystemName(resolved, found)) {
    error = EILSEQ;
    return {};
  }
  return found;
}

std::string PathIn(const std::string& folder, std::string_view name) {
  std::string path = folder;
  // An empty folder gives the bare name, which stays relative to the current folder.
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path.append(name);
}

std::vector<std::string> FolderNames(const std::string& folder, int& error, std::size_t* /*unnamed*/) {
  std::vector<std::string> names;
  SystemName name;
  if (!Named(folder, name)) {
    error = ENOENT;
    return names;
  }
  DIR* dir = ::opendir(name.c_str());
  if (dir == nullptr) {
    error = errno;
    return names;
  }
  // readdir returns null both at the end and on failure, and only errno tells them apart, so it is
  // cleared before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entry_name = entry->d_name;
    if (entry_name != "." && entry_name != "..") names.emplace_back(entry_name);
    errno = 0;
  }
  // Read before closedir can change errno. The names gathered before a failure are still returned.
  if (errno != 0) error = errno;
  ::closedir(dir);
  return names;
}

int MakeFolders(const std::string& folder) {
  SystemName name;
  if (!Named(folder, name)) return ENOENT;
  std::error_code ec;
  // Missing parents are made too, and a folder already there counts as success.
  std::filesystem::create_directories(name, ec);
  return ec ? ec.value() : 0;
}

int OpenToRead(const std::string& path, int& error) {
  SystemName name;
  if (!Named(path, name)) {
    error = ENOENT;
    return -1;
  }
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
  const int fd = Retried([&] { return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) error = errno;
  return fd;
}

int CreateTemporary(const std::string& path, int& error, int& slot) {
  slot = -1;
  SystemName name;
  if (!Named(path, name)) {
    error = ENOENT;
    return -1;
  }
  RemoveOnInterrupt();
  // The interrupts are blocked in this thread from before the file exists until its name is noted.
  // One that arrives in between stays pending, and the handler then finds the name once the old
  // mask is back.
  sigset_t interrupts, before;
  sigemptyset(&interrupts);
  for (const int signal : kInterrupts) sigaddset(&interrupts, signal);
  ::pthread_sigmask(SIG_BLOCK, &interrupts, &before);
  // O_EXCL makes the open fail if anything is at the name, a link included.
  const int fd = Retried(
      [&] { return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666); });
  // errno is saved before the calls below can change it.
  error = fd < 0 ? errno : 0;
  // The slot stays -1 when the name is too long or all the slots are taken. The descriptor is
  // still good, but an interrupt then leaves the file behind.
  if (fd >= 0) slot = NoteTemporary(path);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return fd;
}

int OpenToAppend(const std::string& path, int& error) {
  SystemName name;
  if (!Named(path, name)) {
    error = ENOENT;
    return -1;
  }
  // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader.
  const int fd = Retried([&] {
    // O_NOFOLLOW refuses a link as the last part of the path, and a FIFO with no reader fails at
    // once.
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666);
  });
  if (fd < 0) error = errno;
  return fd;
}

int OpenScratchFile(int& error) {
  // The file lives in memory and no folder lists it, so there is nothing to remove; it goes when
  // its last descriptor is closed.
  const int fd = ::memfd_create("velmora-scratch", MFD_CLOEXEC);
  if (fd < 0) error = errno;
  return fd;
}

int Rewind(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno; }

int SetMode(int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno; }

// Returns 0 at the end of the file and -1 with `error` set on failure. A count below `size` is not
// the end.
long ReadSome(int fd, char* data, std::size_t size, int& error) {
  for (;;) {
    const ssize_t n = ::read(fd, data, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may take only part: if 4 of 10 bytes go out, the next turn offers the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// A close that an interrupt cut short has closed the descriptor all the same on Linux.
int CloseFile(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

bool IsTerminal(int fd) { return ::isatty(fd) != 0; }

int RenameOver(const std::string& from, const std::string& to) {
  SystemName old_name, new_name;
  if (!Named(from, old_name) || !Named(to, new_name)) return ENOENT;
  // rename replaces a file at the new name in one step, but fails with EXDEV across file systems.
  return ::rename(old_name.c_str(), new_name.c_str()) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& path) {
  SystemName name;
  if (!Named(path, name)) return ENOENT;
  return ::unlink(name.c_str()) == 0 ? 0 : errno;
}

int NoteTemporary(const std::string& path) {
  SystemName name;
  if (!Named(path, name) || name.empty() || name.size() >= sizeof g_temporaries[0]) return -1;
  RemoveOnInterrupt();
  for (int i = 0; i < kSlots; ++i) {
    if (g_temporaries[i][0] == '\0') {
      // Copying size() bytes from the second one on takes in the NUL: for "/tmp/x", five
      // characters and the terminator.
      std::memcpy(g_temporaries[i] + 1, name.c_str() + 1, name.size());
      // Keeps the compiler from moving the first byte's write ahead of the copy.
      std::atomic_signal_fence(std::memory_order_release);
      g_temporaries[i][0] = name[0];
      return i;
    }
  }
  return -1;
}

void ForgetTemporary(int slot) {
  // Takes the -1 of a file that got no slot. A slot kept after its file was renamed or removed
  // would have the handler unlink whatever has that name by then.
  if (slot >= 0 && slot < kSlots) g_temporaries[slot][0] = '\0';
}

// Were one of these closed, the next file opened could get its number, and text meant for the
// terminal would land in that file.
void ReserveStandardStreams() {
  for (const int fd : {0, 1, 2}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Opened the wrong way round, so that using the stream still fails: a read from 0 gives an
    // error, not an empty input.
    const int null = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

// With the signal ignored, a write past the limit fails with EFBIG, which WriteAll returns,
// instead of ending the process.
void ReportFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.parent_path().string();
}

std::string ToolCommand(const std::string& name) {
  namespace fs = std::filesystem;
  const auto runnable = [](const fs::path& p) {
    // Folders pass the X_OK test too, hence the check of the kind.
    return ::access(p.c_str(), X_OK) == 0 && LookUp(p.string()).kind == FileKind::kRegular;
  };
  if (const char* path = std::getenv("PATH")) {
    std::stringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
      // The bare name is enough here, since a shell finds it through PATH as well.
      if (!dir.empty() && runnable(fs::path(dir) / name)) return name;
    }
  }
  const std::string self = ProgramFolder();
  if (!self.empty()) {
    // Installed beside this program, or built in the build tree's tools/ folder.
    const std::string folder = name.substr(name.find('-') + 1);
    // For "a-pack" run from /b/x, this tries /b/x/a-pack, then /b/pack/a-pack. A name with no
    // hyphen serves whole as the folder, as npos + 1 wraps to 0.
    for (const fs::path& beside : {fs::path(self) / name, fs::path(self) / ".." / folder / name}) {
      if (runnable(beside)) return beside.lexically_normal().string();
    }
  }
  // Found nowhere, the name is returned all the same, so a result does not prove the tool is
  // there.
  return name;
}

}  // namespace velmora
