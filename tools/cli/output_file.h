#pragma once

#include "tools/cli/output_rules.h"

#include <string>
#include <string_view>

namespace velmora {

// A file a tool writes, checked against OutputRules before anything is made,
// and saying why not in one form: "cannot write 'PATH': REFUSAL" or "write
// error on PATH: REASON".
class OutputFile {
 public:
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The descriptor to write to, or -1 when the file may not or cannot be written.
  int fd() const { return fd_; }
  // The errno of the failure, or 0; a refused target has refusal() instead.
  int error() const { return error_; }
  // Why the target may not be written ("it is not a regular file"), or empty.
  const std::string& refusal() const { return refusal_; }
  const std::string& target() const { return target_; }
  std::string Why() const;
  // Says Why() on stderr, after "TOOL: ".
  void Say(std::string_view tool) const;

 protected:
  explicit OutputFile(std::string target) : target_(std::move(target)) {}
  ~OutputFile() = default;

  std::string target_;
  int fd_ = -1;
  int error_ = 0;
  std::string refusal_;
};

// A file written beside its target under a temporary name and renamed over
// it only once complete, so that a failed run leaves the target as it was.
// It keeps the mode of the file it replaces; from the first one made on, an
// interrupt removes the temporary files still open before it ends the
// process.
class ReplacingFile : public OutputFile {
 public:
  explicit ReplacingFile(std::string target, const OutputRules& rules = {});
  // Removes the temporary file unless it was committed.
  ~ReplacingFile();

  // Closes the temporary file and renames it to the target; false, with
  // error() or refusal() set, when the close or the rename fails or the
  // target is no longer a regular file.
  bool Commit();

 private:
  void Create(const OutputPlace& place);

  std::string written_;  // the regular file renamed over: the target, its links followed
  std::string temporary_;
  bool committed_ = false;
  int slot_ = -1;  // where an interrupt finds the temporary file's name
};

// A file a tool adds to, such as a log: never through a link at its name,
// and made if it is not there.
class AppendingFile : public OutputFile {
 public:
  explicit AppendingFile(std::string target, OutputRules rules);
  ~AppendingFile();

  // Closes the file; false, with error() set, when the close fails.
  bool Close();
};

}  // namespace velmora
