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
  void WriteOut(std::string_view bytes);

  int fd_;
  int error_ = 0;
  std::string buffer_;
};

// Flushes `out`, then closes standard output and checks that too. On a
// failure says "TOOL: write error: REASON" on stderr and returns false.
bool CloseStandardOutput(std::string_view tool, FdOutput& out);

// "write error: REASON" for errno `error`, or "write error on WHAT: REASON".
std::string WriteErrorText(int error, std::string_view what = {});
// Says "TOOL: " and WriteErrorText on stderr.
void SayWriteError(std::string_view tool, int error, std::string_view what = {});

}  // namespace velmora
