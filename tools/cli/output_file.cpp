/*
 * Opens a tool's output files and finishes them. Each constructor asks PlaceOutput first and opens
 * only what it allows; on failure fd_ stays -1 and refusal_ or error_ holds the reason for Why().
 * Callers write to fd(), then call Commit() or Close() to learn whether the file was finished. A
 * ReplacingFile destroyed without a successful Commit() removes its temporary file.
 */
#include "tools/cli/output_file.h"
#include "display/visible_text.h"

#include "tools/cli/fd_output.h"
#include "tools/cli/file_system.h"
#include "tools/cli/terminal_output.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

namespace velmora {

std::string OutputFile::Why() const {
  // The refusal is looked at first because a link met by AppendingFile sets both it and ELOOP.
  if (!refusal_.empty()) return "cannot write '" + PictureControls(target_) + "': " + refusal_;
  return WriteErrorText(error_ != 0 ? error_ : EIO, target_);
}

void OutputFile::Say(std::string_view tool) const { SayLine(tool, Why()); }

ReplacingFile::ReplacingFile(std::string target, const OutputRules& rules) : OutputFile(std::move(target)) {
  const OutputPlace place = PlaceOutput(target_, rules);
  refusal_ = place.refusal;
  error_ = place.error;
  if (place.ok()) Create(place);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) CloseFile(fd_);
  if (!committed_ && !temporary_.empty()) RemoveFile(temporary_);
  ForgetTemporary(slot_);
}

void ReplacingFile::Create(const OutputPlace& place) {
  written_ = place.written;
  const std::size_t slash = written_.find_last_of("/\\");
  const std::string folder = written_.substr(0, slash + 1);
  const std::string name = written_.substr(slash + 1);
  std::random_device seed;
  std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    // For /a/b.txt this gives /a/.b.txt. and 16 hex digits: in the target's own folder, so the
    // rename need not cross file systems.
    temporary_.assign(folder).append(".").append(name).append(".").append(suffix);
    fd_ = CreateTemporary(temporary_, error_, slot_);
    // Only a name already taken draws another suffix.
    if (fd_ >= 0 || error_ != EEXIST) break;
  }
  if (fd_ < 0) {
    // With the name cleared, the destructor cannot remove a file this object did not make.
    temporary_.clear();
    return;
  }
  error_ = 0;
  // A file replaced keeps its mode.
  if (place.there) error_ = SetMode(fd_, place.mode);
}

bool ReplacingFile::Commit() {
  if (fd_ < 0 || error_ != 0) return false;
  const int fd = fd_;
  // Cleared before the close, so the destructor does not close the descriptor again even when the
  // close fails.
  fd_ = -1;
  if ((error_ = CloseFile(fd)) != 0) return false;
  // Whatever took the target's place meanwhile is not replaced unless it too is a regular file.
  const FileFacts now = LookUp(written_, false);
  if (now.kind != FileKind::kNone && now.kind != FileKind::kRegular) {
    refusal_ = "it is no longer a regular file";
    return false;
  }
  // Every failed return leaves committed_ false, and the destructor then removes the temporary
  // file.
  if ((error_ = RenameOver(temporary_, written_)) != 0) return false;
  committed_ = true;
  ForgetTemporary(slot_);
  slot_ = -1;
  return true;
}

AppendingFile::AppendingFile(std::string target, OutputRules rules) : OutputFile(std::move(target)) {
  rules.follow_links = false;
  const OutputPlace place = PlaceOutput(target_, rules);
  refusal_ = place.refusal;
  error_ = place.error;
  if (!place.ok()) return;
  fd_ = OpenToAppend(target_, error_);
  if (fd_ < 0) {
    // What took the name between the look and the open.
    if (error_ == ELOOP) refusal_ = "it is a symbolic link";
    return;
  }
  // Made or opened, it is still what the rules allow: a regular file of the author's.
  const FileFacts opened = LookUpOpen(fd_);
  if (opened.kind != FileKind::kRegular || opened.read_only) {
    refusal_ = opened.kind != FileKind::kRegular ? "it is not a regular file (a device, a pipe or a socket)"
                                                  : "it is read-only";
    CloseFile(fd_);
    fd_ = -1;
  }
}

AppendingFile::~AppendingFile() {
  if (fd_ >= 0) CloseFile(fd_);
}

bool AppendingFile::Close() {
  // With no descriptor left, this repeats the earlier outcome: true after a good close, false
  // after a refusal or error.
  if (fd_ < 0) return error_ == 0 && refusal_.empty();
  const int fd = fd_;
  fd_ = -1;
  return (error_ = CloseFile(fd)) == 0;
}

}  // namespace velmora
