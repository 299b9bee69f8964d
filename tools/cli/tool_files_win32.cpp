// The tools' calls on files and signals on Windows, through the C run-time's
// descriptors, which are in text mode unless told otherwise.
#include "tools/cli/tool_files.h"
#include "tools/cli/tool_output.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace velmora {

// Binary, so that bytes are read as they are: text mode would end the file
// at a Ctrl-Z and turn CR LF into LF.
int OpenToRead(const std::string& path) { return ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

int CreateNew(const std::string& path) {
  return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

// Windows' rename refuses a target that is there; this call replaces it.
int PutInPlace(const std::string& from, const std::string& to) {
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  return ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
}

std::string ToolCommand(const std::string& name) {
  namespace fs = std::filesystem;
  const std::string program = name + ".exe";
  std::error_code error;
  if (const char* path = std::getenv("PATH")) {
    std::stringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ';');) {
      if (!dir.empty() && fs::is_regular_file(fs::path(dir) / program, error)) return name;
    }
  }
  wchar_t self[MAX_PATH];
  const DWORD size = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (size > 0 && size < MAX_PATH) {
    const fs::path beside = fs::path(self).parent_path() / program;
    if (fs::is_regular_file(beside, error)) return beside.string();
  }
  return name;
}

void OnEndingSignals(void (*handler)(int)) {
  for (const int signal : {SIGINT, SIGTERM, SIGBREAK}) std::signal(signal, handler);
}

// A closed standard descriptor gets NUL the wrong way round, as on POSIX,
// and every standard stream is binary: a transcript's bytes are the same on
// every platform, LF for LF.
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

}  // namespace velmora
