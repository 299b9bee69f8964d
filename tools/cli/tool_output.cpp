#include "tools/cli/tool_output.h"

#include "tools/cli/tool_files.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

namespace velmora {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// The temporary files an interrupt removes, as names a signal handler may
// read: a slot is in use while its first byte is not NUL.
constexpr int kSlots = 4;
char g_temporaries[kSlots][4096];

int Claim(const std::string& path) {
  if (path.size() >= sizeof g_temporaries[0]) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_temporaries[i][0] == '\0') {
      std::memcpy(g_temporaries[i], path.c_str(), path.size() + 1);
      return i;
    }
  }
  return -1;
}

void Release(int slot) {
  if (slot >= 0) g_temporaries[slot][0] = '\0';
}

void RemoveAndEnd(int signal) {
  for (auto& name : g_temporaries) {
    if (name[0] != '\0') ::unlink(name);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void FdOutput::WriteOut(const char* data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return;
    }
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
  if (traits_type::eq_int_type(c, traits_type::eof())) return Flush() ? traits_type::not_eof(c) : traits_type::eof();
  const char ch = traits_type::to_char_type(c);
  Write(std::string_view(&ch, 1));
  return error_ == 0 ? c : traits_type::eof();
}

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)) {
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::random_device seed;
  std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ static_cast<std::uint64_t>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    temporary_.assign(folder).append(".").append(name).append(".").append(suffix);
    // 0666 less the umask, as the file would have had if written in place.
    fd_ = CreateNew(temporary_);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error_ = errno;
    temporary_.clear();
    return;
  }
  slot_ = Claim(temporary_);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  Release(slot_);
}

void ReplacingFile::RemoveOnInterrupt() { OnEndingSignals(RemoveAndEnd); }

bool ReplacingFile::Commit() {
  if (fd_ < 0) return false;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    error_ = errno;
    return false;
  }
  if (const int error = PutInPlace(temporary_, target_); error != 0) {
    error_ = error;
    return false;
  }
  committed_ = true;
  Release(slot_);
  slot_ = -1;
  return true;
}

void SayWriteError(std::string_view tool, int error, std::string_view what) {
  std::string line(tool);
  line += ": write error";
  if (!what.empty()) line.append(" on ").append(what);
  line.append(": ").append(std::strerror(error)).append("\n");
  std::fputs(line.c_str(), stderr);
}

bool CloseStandardOutput(std::string_view tool, FdOutput& out) {
  int error = out.Flush() ? 0 : out.error();
  if (::close(1) != 0 && error == 0) error = errno;
  if (error == 0) return true;
  SayWriteError(tool, error);
  return false;
}

}  // namespace velmora
