/*
 * Gives a file's bytes as one contiguous range: a private mapping for a regular file with content,
 * or a string filled by a read loop for anything else and when mmap fails. data_ and size_
 * describe the range either way, and mapped_ tells Release whether it has a mapping to undo.
 */
#include "tools/mapped_file.h"

#include "engine/io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace velmora {
namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

MappedFile MappedFile::Open(const std::string& path) {
  // c_str() would end the path at an embedded NUL and open a different file, so such a path is
  // reported as absent.
  if (path.find('\0') != std::string::npos) throw IoError::FromErrno(ENOENT, path);
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) throw IoError::FromErrno(errno, path);
  MappedFile file;
  struct stat st {};
  if (::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // mmap refuses a length of zero.
    if (st.st_size == 0) return file;
    void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, f.fd, 0);
    if (p != MAP_FAILED) {
      file.data_ = static_cast<const char*>(p);
      file.size_ = static_cast<std::size_t>(st.st_size);
      file.mapped_ = true;
      return file;
    }
  }
  char block[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(f.fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw IoError::FromErrno(errno, path);
    if (got == 0) break;
    file.copy_.append(block, static_cast<std::size_t>(got));
  }
  file.data_ = file.copy_.data();
  file.size_ = file.copy_.size();
  return file;
}

MappedFile::MappedFile(MappedFile&& other) noexcept { *this = std::move(other); }

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Release();
    mapped_ = std::exchange(other.mapped_, false);
    size_ = std::exchange(other.size_, 0);
    // Moving a short string can change the address of its characters, so for a copied file data_
    // is taken again from the moved copy_.
    const bool copied = !mapped_ && other.data_ != nullptr;
    copy_ = std::move(other.copy_);
    data_ = copied ? copy_.data() : other.data_;
    other.data_ = nullptr;
  }
  return *this;
}

MappedFile::~MappedFile() { Release(); }

void MappedFile::Release() {
  if (mapped_) ::munmap(const_cast<char*>(data_), size_);
  mapped_ = false;
  data_ = nullptr;
  size_ = 0;
}

}  // namespace velmora
