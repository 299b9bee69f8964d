#include "engine/whole_file.h"

#include "engine/run_parts.h"
#include "engine/story_file.h"

#include <cstring>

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

// `fd` from its current position to its end or its first Ctrl-Z, block by
// block, into `bytes`; errno when a read fails, with the bytes before it
// kept, else 0. A stream that never ends is cut off at kStreamLimit.
int ReadStream(int fd, std::string& bytes) {
  char block[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    const auto size = static_cast<std::size_t>(got);
    if (const void* z = std::memchr(block, '\x1A', size)) {
      bytes.append(block, static_cast<std::size_t>(static_cast<const char*>(z) - block) + 1);
      return 0;
    }
    if (bytes.size() + size > kStreamLimit) return EFBIG;
    bytes.append(block, size);
  }
}

}  // namespace

WholeFile WholeFile::Read(const std::string& path, std::optional<IoError>* read_error) {
  bool regular = false;
  Fd f{OpenStoryFile(path, regular)};
  WholeFile file;
  struct stat st {};
  if (regular && ::fstat(f.fd, &st) == 0 && st.st_size > 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      // Fewer, larger pages make the copy and the later random reads cheaper.
      ::madvise(p, size, MADV_HUGEPAGE);
      file.data_ = static_cast<char*>(p);
      file.reserved_ = size;
      const unsigned parts = PartsFor(size, kPartBytes);
      std::atomic<bool> short_read{false};
      std::vector<int> errors(parts, 0);
      const auto read_part = [&](unsigned i) {
        const std::size_t begin = size / parts * i;
        const std::size_t end = i + 1 == parts ? size : size / parts * (i + 1);
        if (ReadAt(f.fd, file.data_ + begin, end - begin, static_cast<off_t>(begin), errors[i]) != end - begin) {
          short_read = true;
        }
      };
      RunParts(parts, read_part);
      // A part that failed leaves no clean prefix: the stream below finds
      // how far the file reads.
      const bool failed = std::any_of(errors.begin(), errors.end(), [](int e) { return e != 0; });
      // A file that shrank or grew while read is read again as a stream, so
      // its bytes are one reading of it rather than parts of two.
      char more = 0;
      int error = 0;
      if (!failed && !short_read && ReadAt(f.fd, &more, 1, st.st_size, error) == 0 && error == 0) {
        file.size_ = size;
        return file;
      }
      file.Release();
    }
  }
  int error = ::lseek(f.fd, 0, SEEK_SET) < 0 && errno != ESPIPE ? errno : 0;
  if (error == 0) error = ReadStream(f.fd, file.copy_);
  if (error != 0) {
    if (read_error == nullptr) throw IoError::FromErrno(error, path);
    *read_error = IoError::FromErrno(error, path);
  }
  file.data_ = file.copy_.data();
  file.size_ = file.copy_.size();
  return file;
}

WholeFile::WholeFile(std::string bytes) : copy_(std::move(bytes)) {
  data_ = copy_.data();
  size_ = copy_.size();
}

WholeFile::WholeFile(WholeFile&& other) noexcept { *this = std::move(other); }

WholeFile& WholeFile::operator=(WholeFile&& other) noexcept {
  if (this != &other) {
    Release();
    reserved_ = std::exchange(other.reserved_, 0);
    size_ = std::exchange(other.size_, 0);
    const bool copied = reserved_ == 0 && other.data_ != nullptr;
    copy_ = std::move(other.copy_);
    data_ = copied ? copy_.data() : other.data_;
    other.data_ = nullptr;
  }
  return *this;
}

WholeFile::~WholeFile() { Release(); }

void WholeFile::Release() {
  if (reserved_ != 0) ::munmap(data_, reserved_);
  reserved_ = 0;
  data_ = nullptr;
  size_ = 0;
}

}  // namespace velmora
