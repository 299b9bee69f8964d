/*
 * Opens, reads and writes saved files, turning failures into text or an InputError. The writing
 * functions build on each other: FillBytes writes and flushes, SaveBytes adds the commit, and
 * FillSaved and WriteSaved print the reason when those two fail.
 */
#include "tools/play/saved_file.h"
#include "display/visible_text.h"

#include "engine/disk_story.h"
#include "engine/io_error.h"
#include "engine/memory_story.h"
#include "engine/whole_file.h"
#include "tools/cli/fd_output.h"
#include "tools/cli/file_system.h"
#include "tools/cli/output_file.h"
#include "tools/cli/terminal_output.h"
#include "tools/play/choice_input.h"
#include "tools/play/play_run.h"

#include <cstring>

namespace velmora {

int OpenSaved(const std::string& path, std::string& error) {
  int open_error = 0;
  const int fd = OpenToRead(path, open_error);
  if (fd < 0) {
    error = PictureControls(path) + ": " + std::strerror(open_error);
    return -1;
  }
  // The kind is asked of the open descriptor, not of the path. The caller gets a descriptor to
  // close on success alone; here it is closed before the -1.
  if (LookUpOpen(fd).kind != FileKind::kRegular) {
    error = PictureControls(path) + ": not a regular file";
    CloseFile(fd);
    return -1;
  }
  return fd;
}

std::string ReadSaved(const std::string& path) {
  std::string error;
  const int fd = OpenSaved(path, error);
  if (fd < 0) throw InputError(error);
  CloseFile(fd);
  // The engine's reader, bounded as for a story file: a file that reads forever stops there.
  try {
    return std::string(WholeFile::Read(path).bytes());
  } catch (const IoError& e) {
    throw InputError(PictureControls(path) + ": " + std::strerror(e.error_number()));
  }
}

std::string FillBytes(ReplacingFile& file, std::string_view bytes) {
  if (file.fd() < 0) return file.Why();
  FdOutput out(file.fd());
  out.Write(bytes);
  // Write's own result is not looked at, so a failure to write is found after the flush, which
  // must come before any Commit.
  if (!out.Flush()) return WriteErrorText(out.error(), file.target());
  return {};
}

std::string SaveBytes(ReplacingFile& file, std::string_view bytes) {
  // A failed fill returns before Commit, so bytes that were not fully written are not put in
  // place.
  if (std::string why = FillBytes(file, bytes); !why.empty()) return why;
  if (!file.Commit()) return file.Why();
  return {};
}

bool FillSaved(ReplacingFile& file, std::string_view bytes) {
  const std::string why = FillBytes(file, bytes);
  if (!why.empty()) SayLine(kPlayTool, why);
  return why.empty();
}

bool WriteSaved(ReplacingFile& file, std::string_view bytes) {
  const std::string why = SaveBytes(file, bytes);
  if (!why.empty()) SayLine(kPlayTool, why);
  return why.empty();
}

OutputRules SavedFileRules(const std::string& folder) {
  const DiskStory disk(folder);
  const MemoryStory story(disk);
  // A story whose table did not open passes null here.
  OutputRules rules = StoryOutputRules(disk, story.table_opened() ? &story.table() : nullptr);
  rules.AddStandardInput();
  return rules;
}

}  // namespace velmora
