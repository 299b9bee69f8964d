// The tools' calls on files and signals on POSIX systems.
#include "tools/cli/tool_files.h"
#include "tools/cli/tool_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace velmora {

int OpenToRead(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

// 0666 less the umask, as the file would have had if written in place.
int CreateNew(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

int PutInPlace(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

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

void OnEndingSignals(void (*handler)(int)) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, handler);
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
