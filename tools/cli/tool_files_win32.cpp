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
