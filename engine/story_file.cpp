#include "engine/story_file.h"

#include "engine/io_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace velmora {

int OpenStoryFile(const std::string& path, bool& regular) {
  // A NUL byte would cut the path short and open another file.
  if (path.find('\0') != std::string::npos) throw IoError::FromErrno(ENOENT, path);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw IoError::FromErrno(errno, path);
  struct stat st {};
  regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  return fd;
}

}  // namespace velmora
