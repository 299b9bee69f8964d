#include "tools/play/saved_file.h"

#include "tools/cli/tool_files.h"
#include "tools/cli/tool_output.h"
#include "tools/play/choice_input.h"
#include "tools/play/play_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {

int OpenSaved(const std::string& path, std::string& error) {
  const int fd = OpenToRead(path);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string ReadSaved(const std::string& path) {
  std::string error;
  const int fd = OpenSaved(path, error);
  if (fd < 0) throw InputError(error);
  std::string bytes;
  char block[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      ::close(fd);
      throw InputError(error);
    }
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

bool WriteSaved(ReplacingFile& file, std::string_view bytes) {
  const std::string& path = file.target();
  if (file.fd() < 0) {
    SayWriteError(kPlayTool, file.error(), path);
    return false;
  }
  FdOutput out(file.fd());
  out.Write(bytes);
  if (!out.Flush()) {
    SayWriteError(kPlayTool, out.error(), path);
    return false;
  }
  if (!file.Commit()) {
    SayWriteError(kPlayTool, file.error(), path);
    return false;
  }
  return true;
}

}  // namespace velmora
