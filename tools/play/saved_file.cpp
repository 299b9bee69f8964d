/*
 * Reads and writes the choices and transcript files. Reading fails by throwing InputError, while
 * writing reports on stderr and returns false. WriteSaved commits the new file only once its bytes
 * have gone out.
 */
#include "tools/play/saved_file.h"

#include "engine/disk_story.h"
#include "engine/io_error.h"
#include "engine/story_paths.h"
#include "engine/whole_file.h"
#include "tools/cli/tool_files.h"
#include "tools/cli/tool_output.h"
#include "tools/play/choice_input.h"
#include "tools/play/play_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {

// On success the caller owns the descriptor and has to close it.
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
  ::close(fd);
  // The engine's reader, bounded as for a story file: a file that reads forever stops there.
  try {
    // Copied into a string because the bytes belong to a temporary WholeFile that is gone after
    // this statement.
    return std::string(WholeFile::Read(path).bytes());
  } catch (const IoError& e) {
    throw InputError(path + ": " + std::strerror(e.error_number()));
  }
}

bool WriteSaved(ReplacingFile& file, std::string_view bytes) {
  if (file.fd() < 0) {
    file.Say(kPlayTool);
    return false;
  }
  FdOutput out(file.fd());
  out.Write(bytes);
  // Flushed before Commit, as a write error may only show up here; returning now keeps a
  // half-written file from taking the target's place.
  if (!out.Flush()) {
    SayWriteError(kPlayTool, out.error(), file.target());
    return false;
  }
  if (!file.Commit()) {
    file.Say(kPlayTool);
    return false;
  }
  return true;
}

OutputRules SavedFileRules(const std::string& folder) { return {DiskStory(folder).Resolve(kTextFolderPath)}; }

}  // namespace velmora
