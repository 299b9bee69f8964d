#pragma once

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

// A file written beside its target under a temporary name and renamed over
// it only once complete, so that a failed run leaves the target as it was.
class ReplacingFile {
 public:
  // Creates the temporary file in the target's folder; on failure fd() is
  // -1 and error() says why.
  explicit ReplacingFile(std::string target);
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~ReplacingFile();

  int fd() const { return fd_; }
  int error() const { return error_; }
  const std::string& target() const { return target_; }
  // Closes the temporary file and renames it to the target; false, with
  // error() set, when the close or the rename fails.
  bool Commit();

  // From now on SIGINT, SIGTERM and SIGHUP remove the temporary files of the
  // ReplacingFiles still open before they end the process.
  static void RemoveOnInterrupt();

 private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  int error_ = 0;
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

// Says "TOOL: write error: REASON" on stderr for errno `error`.
void SayWriteError(std::string_view tool, int error, std::string_view what = {});

}  // namespace velmora
