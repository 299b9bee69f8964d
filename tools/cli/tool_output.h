#pragma once

#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

namespace velmora {

// A tool's output on a file descriptor, buffered, with every write checked:
// the first failure is kept (its errno) and later writes are dropped, so a
// tool can check once, when it is done, and still stop early if it likes.
class FdOutput : public std::streambuf {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  FdOutput(const FdOutput&) = delete;
  FdOutput& operator=(const FdOutput&) = delete;
  ~FdOutput() override = default;

  void Write(std::string_view bytes);
  // Writes out what is buffered; false once any write has failed.
  bool Flush();
  // The errno of the first failed write, or 0.
  int error() const { return error_; }
  bool failed() const { return error_ != 0; }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int_type overflow(int_type c) override;
  int sync() override { return Flush() ? 0 : -1; }

 private:
  void WriteOut(const char* data, std::size_t size);

  int fd_;
  int error_ = 0;
  std::string buffer_;
};

// What a tool may write over. An author's output is a new name or a regular
// file of theirs, never a device, a pipe, a folder or a file that is
// read-only, and never one of the story's own files, which the reader reads.
struct OutputRules {
  // The story's text/ folder, nothing under which is written; empty for none.
  std::string story_text;
  // A link at the name: its target is written, when that is a regular file
  // (the link stays a link); else the link is refused, as for names a tool
  // makes up itself, where a link is planted rather than the author's.
  bool follow_links = true;
};

// Whether `path`, with the links of what of it is there followed, lies in the
// story's text/ folder of `rules`.
bool InsideStoryText(const std::string& path, const OutputRules& rules);
inline constexpr char kInsideStoryText[] = "it is inside the story's text/ folder, which the reader reads";

// A file written beside its target under a temporary name and renamed over
// it only once complete, so that a failed run leaves the target as it was.
class ReplacingFile {
 public:
  // Checks `target` against `rules` and creates the temporary file in its
  // folder, O_EXCL and O_NOFOLLOW; on failure fd() is -1 and Say tells why.
  // From the first one made on, SIGINT, SIGTERM and SIGHUP remove the
  // temporary files still open before they end the process.
  explicit ReplacingFile(std::string target, const OutputRules& rules = {});
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~ReplacingFile();

  int fd() const { return fd_; }
  // The errno of the failure, or 0; a refused target has refusal() instead.
  int error() const { return error_; }
  // Why the target may not be written ("it is not a regular file"), or empty.
  const std::string& refusal() const { return refusal_; }
  const std::string& target() const { return target_; }
  // Closes the temporary file and renames it to the target; false, with
  // error() set, when the close or the rename fails.
  bool Commit();
  // Why the file cannot be made or put in place: "cannot write 'PATH':
  // REFUSAL" or "write error on PATH: REASON".
  std::string Why() const;
  // Says Why() on stderr, after "TOOL: ".
  void Say(std::string_view tool) const;

 private:
  // Whether the target may be written by `rules`; the mode of the file there, if any.
  bool Check(const OutputRules& rules, std::optional<unsigned>& mode);
  void Create(std::optional<unsigned> mode);
  bool Refuse(std::string why) {
    refusal_ = std::move(why);
    return false;
  }
  bool Fail(int error) {
    error_ = error;
    return false;
  }

  std::string target_;
  std::string written_;  // the regular file renamed over: the target, its links followed
  std::string temporary_;
  int fd_ = -1;
  int error_ = 0;
  std::string refusal_;
  bool committed_ = false;
  int slot_ = -1;  // where an interrupt finds the temporary file's name
};

// Gives each of the standard descriptors 0, 1 and 2 that is closed a
// descriptor of /dev/null opened the wrong way round, so that reading or
// writing it fails with EBADF as a closed one would, and no story file a
// tool opens can take its number.
void ReserveStandardStreams();

// Lets a write beyond the file-size limit fail with EFBIG, to be reported,
// rather than end the process with SIGXFSZ before it can say a word.
void ReportFileSizeLimit();

// Flushes `out`, then closes standard output and checks that too. On a
// failure says "TOOL: write error: REASON" on stderr and returns false.
bool CloseStandardOutput(std::string_view tool, FdOutput& out);

// "write error: REASON" for errno `error`, or "write error on WHAT: REASON".
std::string WriteErrorText(int error, std::string_view what = {});
// Says "TOOL: " and WriteErrorText on stderr.
void SayWriteError(std::string_view tool, int error, std::string_view what = {});

}  // namespace velmora
