#include "engine/whole_file.h"

#include "engine/run_parts.h"
#include "engine/story_file.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace velmora {
namespace {

// Below this a file is read by one thread: starting others costs more.
constexpr std::size_t kPartBytes = std::size_t{16} << 20;

// `file` from its current position to its end or its first Ctrl-Z, block by
// block, into `bytes`; the system's error number when a read fails, with the
// bytes before it kept, else 0. A file that never ends is cut off at the
// file's bound (kStreamLimit).
int ReadStream(StoryFile& file, std::string& bytes) {
  char block[64 * 1024];
  for (;;) {
    int error = 0;
    const std::size_t size = file.Read(block, sizeof block, error);
    if (error != 0) return error;
    if (size == 0) return 0;
    if (const void* z = std::memchr(block, '\x1A', size)) {
      bytes.append(block, static_cast<std::size_t>(static_cast<const char*>(z) - block) + 1);
      return 0;
    }
    bytes.append(block, size);
  }
}

}  // namespace

WholeFile WholeFile::Read(const std::string& path, std::optional<IoError>* read_error) {
  StoryFile f = StoryFile::Open(path);
  WholeFile file;
  const std::uint64_t file_size = f.regular() ? f.Size() : 0;
  if (file_size > 0 && file_size <= SIZE_MAX) {
    const auto size = static_cast<std::size_t>(file_size);
    if (void* p = AllocatePages(size, true)) {
      file.data_ = static_cast<char*>(p);
      file.reserved_ = size;
      const unsigned parts = PartsFor(size, kPartBytes);
      std::atomic<bool> short_read{false};
      std::vector<int> errors(parts, 0);
      const auto read_part = [&](unsigned i) {
        const std::size_t begin = size / parts * i;
        const std::size_t end = i + 1 == parts ? size : size / parts * (i + 1);
        if (f.ReadAt(file.data_ + begin, end - begin, begin, errors[i]) != end - begin) {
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
      if (!failed && !short_read && f.ReadAt(&more, 1, file_size, error) == 0 && error == 0) {
        file.size_ = size;
        return file;
      }
      file.Release();
    }
  }
  int error = f.Rewind();
  if (error == 0) error = ReadStream(f, file.copy_);
  if (error != 0) {
    if (read_error == nullptr) throw IoError::FromSystem(error, path);
    *read_error = IoError::FromSystem(error, path);
  }
  file.data_ = file.copy_.data();
  file.size_ = file.copy_.size();
  return file;
}

WholeFile::WholeFile(std::string bytes) : copy_(std::move(bytes)) {
  data_ = copy_.data();
  size_ = copy_.size();
}

WholeFile::WholeFile(std::shared_ptr<const std::string> bytes) : shared_(std::move(bytes)) {}

WholeFile::WholeFile(WholeFile&& other) noexcept { *this = std::move(other); }

WholeFile& WholeFile::operator=(WholeFile&& other) noexcept {
  if (this != &other) {
    Release();
    reserved_ = std::exchange(other.reserved_, 0);
    size_ = std::exchange(other.size_, 0);
    const bool copied = reserved_ == 0 && other.data_ != nullptr;
    copy_ = std::move(other.copy_);
    shared_ = std::move(other.shared_);
    data_ = copied ? copy_.data() : other.data_;
    other.data_ = nullptr;
  }
  return *this;
}

WholeFile::~WholeFile() { Release(); }

void WholeFile::Release() {
  if (reserved_ != 0) FreePages(data_, reserved_);
  reserved_ = 0;
  shared_.reset();
  data_ = nullptr;
  size_ = 0;
}

}  // namespace velmora
