/*
 * Gathers a stream's bytes in a string and passes them to the descriptor in large pieces. Stream
 * insertions and direct calls meet in Write, and WriteOut keeps the shared error. Destruction
 * flushes nothing, so a caller must finish with Flush or CloseStandardOutput.
 */
#include "tools/cli/fd_output.h"
#include "display/visible_text.h"

#include "tools/cli/file_system.h"
#include "tools/cli/terminal_output.h"

#include <cstring>

namespace velmora {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

void FdOutput::WriteOut(std::string_view bytes) {
  if (error_ == 0) error_ = WriteAll(fd_, bytes);
}

void FdOutput::Write(std::string_view bytes) {
  if (error_ != 0) return;
  if (buffer_.size() + bytes.size() <= kBufferSize) {
    buffer_.append(bytes);
    return;
  }
  // Earlier bytes go first to keep the order: with 65,530 held, 10 more flush those, then start
  // the buffer anew.
  Flush();
  if (bytes.size() >= kBufferSize) {
    WriteOut(bytes);
  } else {
    buffer_.append(bytes);
  }
}

bool FdOutput::Flush() {
  if (!buffer_.empty()) {
    WriteOut(buffer_);
    // Cleared even after a failure, so no bytes are retried.
    buffer_.clear();
  }
  return error_ == 0;
}

std::streamsize FdOutput::xsputn(const char* s, std::streamsize n) {
  Write(std::string_view(s, static_cast<std::size_t>(n)));
  return error_ == 0 ? n : 0;
}

FdOutput::int_type FdOutput::overflow(int_type c) {
  // With no put area, single characters arrive here too; eof only asks for a flush.
  if (traits_type::eq_int_type(c, traits_type::eof())) return Flush() ? traits_type::not_eof(c) : traits_type::eof();
  const char ch = traits_type::to_char_type(c);
  Write(std::string_view(&ch, 1));
  return error_ == 0 ? c : traits_type::eof();
}

std::string WriteErrorText(int error, std::string_view what) {
  std::string text = "write error";
  if (!what.empty()) text.append(" on ").append(PictureControls(what));
  return text.append(": ").append(std::strerror(error));
}

void SayWriteError(std::string_view tool, int error, std::string_view what) {
  SayLine(tool, WriteErrorText(error, what));
}

bool CloseStandardOutput(std::string_view tool, FdOutput& out) {
  int error = out.Flush() ? 0 : out.error();
  // Closes even when the flush failed, whose error then wins.
  if (const int closed = CloseFile(1); error == 0) error = closed;
  if (error == 0) return true;
  SayWriteError(tool, error);
  return false;
}

}  // namespace velmora
