#include "tools/whole_file.h"

#include "engine/io_error.h"
#include "tools/run_pieces.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

namespace velmora {
namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Below this a file is read by one thread: starting others costs more.
constexpr std::size_t kPartBytes = std::size_t{16} << 20;

// Reads [offset, offset + size) of `fd` into `out`; the bytes read, short of
// `size` when the file ended sooner. Sets `error` to errno on failure.
std::size_t ReadAt(int fd, char* out, std::size_t size, off_t offset, int& error) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, out + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// The whole of `fd` from its current position, block by block.
std::string ReadStream(int fd, const std::string& path) {
  std::string bytes;
  char block[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw IoError::FromErrno(errno, path);
    if (got == 0) return bytes;
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

}  // namespace

WholeFile WholeFile::Read(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw IoError::FromErrno(ENOENT, path);
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) throw IoError::FromErrno(errno, path);
  WholeFile file;
  struct stat st {};
  if (::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      // Fewer, larger pages make the copy and the later random reads cheaper.
      ::madvise(p, size, MADV_HUGEPAGE);
      file.data_ = static_cast<char*>(p);
      file.mapped_ = size;
      const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
      const auto parts = static_cast<unsigned>(std::clamp<std::size_t>(size / kPartBytes, 1, cores));
      std::atomic<bool> short_read{false};
      std::vector<int> errors(parts, 0);
      const auto read_part = [&](unsigned i) {
        const std::size_t begin = size / parts * i;
        const std::size_t end = i + 1 == parts ? size : size / parts * (i + 1);
        if (ReadAt(f.fd, file.data_ + begin, end - begin, static_cast<off_t>(begin), errors[i]) != end - begin) {
          short_read = true;
        }
      };
      RunPieces(parts, read_part);
      for (const int error : errors) {
        if (error != 0) throw IoError::FromErrno(error, path);
      }
      // A file that shrank or grew while read is read again as a stream, so
      // its bytes are one reading of it rather than parts of two.
      char more = 0;
      int error = 0;
      if (!short_read && ReadAt(f.fd, &more, 1, st.st_size, error) == 0 && error == 0) {
        file.size_ = size;
        return file;
      }
      file.Release();
    }
  }
  if (::lseek(f.fd, 0, SEEK_SET) < 0 && errno != ESPIPE) throw IoError::FromErrno(errno, path);
  file.copy_ = ReadStream(f.fd, path);
  file.data_ = file.copy_.data();
  file.size_ = file.copy_.size();
  return file;
}

WholeFile::WholeFile(WholeFile&& other) noexcept { *this = std::move(other); }

WholeFile& WholeFile::operator=(WholeFile&& other) noexcept {
  if (this != &other) {
    Release();
    mapped_ = std::exchange(other.mapped_, 0);
    size_ = std::exchange(other.size_, 0);
    const bool copied = mapped_ == 0 && other.data_ != nullptr;
    copy_ = std::move(other.copy_);
    data_ = copied ? copy_.data() : other.data_;
    other.data_ = nullptr;
  }
  return *this;
}

WholeFile::~WholeFile() { Release(); }

void WholeFile::Release() {
  if (mapped_ != 0) ::munmap(data_, mapped_);
  mapped_ = 0;
  data_ = nullptr;
  size_ = 0;
}

}  // namespace velmora
