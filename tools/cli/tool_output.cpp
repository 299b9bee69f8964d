/*
 * Carries a tool's output to its descriptor or file and sees that failures are noticed. FdOutput
 * gathers bytes in a buffer and hands them to WriteOut, which keeps the first errno and makes
 * later writes do nothing. The names of temporary files sit in a fixed table that ReplacingFile's
 * destructor and the signal handler share, so an interrupt can remove them too.
 */
#include "tools/cli/tool_output.h"

#include "tools/cli/tool_files.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace velmora {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// The temporary files an interrupt removes, as names a signal handler may
// read: a slot is in use while its first byte is not NUL, which is written
// last, so that a handler never sees half a name.
constexpr int kSlots = 8;
char g_temporaries[kSlots][4096];

}  // namespace

// Returns -1 when the name is empty, has no room for its NUL, or finds no free slot;
// ReleaseTemporary accepts that -1.
int ClaimTemporary(const std::string& path) {
  if (path.empty() || path.size() >= sizeof g_temporaries[0]) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_temporaries[i][0] == '\0') {
      // Copies from the second character through the NUL: for "/a" that is 'a' and NUL, and '/'
      // follows last.
      std::memcpy(g_temporaries[i] + 1, path.c_str() + 1, path.size());
      std::atomic_signal_fence(std::memory_order_release);
      g_temporaries[i][0] = path[0];
      return i;
    }
  }
  return -1;
}

void ReleaseTemporary(int slot) {
  if (slot >= 0) g_temporaries[slot][0] = '\0';
}

void RemoveTemporariesAndEnd(int signal) {
  for (auto& name : g_temporaries) {
    if (name[0] != '\0') ::unlink(name);
  }
  // With the default action back, the raised signal ends the process, so its parent sees a death
  // by signal and not an ordinary exit.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void FdOutput::WriteOut(const char* data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return;
    }
    // A write may take only part of the bytes; the loop goes on with the rest.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void FdOutput::Write(std::string_view bytes) {
  if (error_ != 0) return;
  if (buffer_.size() + bytes.size() <= kBufferSize) {
    buffer_.append(bytes);
    return;
  }
  // The older bytes go first to keep the order. With 65,000 bytes held and 1,000 new ones, the
  // 65,000 are written and the 1,000 buffered; a piece of 65,536 or more skips the buffer.
  Flush();
  if (bytes.size() >= kBufferSize) {
    WriteOut(bytes.data(), bytes.size());
  } else {
    buffer_.append(bytes);
  }
}

bool FdOutput::Flush() {
  if (!buffer_.empty()) {
    WriteOut(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  return error_ == 0;
}

std::streamsize FdOutput::xsputn(const char* s, std::streamsize n) {
  Write(std::string_view(s, static_cast<std::size_t>(n)));
  return error_ == 0 ? n : 0;
}

FdOutput::int_type FdOutput::overflow(int_type c) {
  // End-of-file as the argument means there is no character to add, only a flush to make.
  if (traits_type::eq_int_type(c, traits_type::eof())) return Flush() ? traits_type::not_eof(c) : traits_type::eof();
  const char ch = traits_type::to_char_type(c);
  Write(std::string_view(&ch, 1));
  return error_ == 0 ? c : traits_type::eof();
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  // Released last, so an interrupt before the unlink still finds the name.
  ReleaseTemporary(slot_);
}

std::string ReplacingFile::Why() const {
  if (!refusal_.empty()) return "cannot write '" + target_ + "': " + refusal_;
  return WriteErrorText(error_ != 0 ? error_ : EIO, target_);
}

void ReplacingFile::Say(std::string_view tool) const {
  const std::string line = std::string(tool) + ": " + Why() + "\n";
  std::fputs(line.c_str(), stderr);
}

std::string WriteErrorText(int error, std::string_view what) {
  std::string text = "write error";
  if (!what.empty()) text.append(" on ").append(what);
  return text.append(": ").append(std::strerror(error));
}

void SayWriteError(std::string_view tool, int error, std::string_view what) {
  const std::string line = std::string(tool) + ": " + WriteErrorText(error, what) + "\n";
  std::fputs(line.c_str(), stderr);
}

bool CloseStandardOutput(std::string_view tool, FdOutput& out) {
  int error = out.Flush() ? 0 : out.error();
  // Closes even after a failed flush, but the earlier error is the one told.
  if (::close(1) != 0 && error == 0) error = errno;
  if (error == 0) return true;
  SayWriteError(tool, error);
  return false;
}

}  // namespace velmora
