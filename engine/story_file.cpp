#include "engine/story_file.h"

#include "engine/io_error.h"

#include <utility>

namespace velmora {

StoryFile StoryFile::Open(const std::string& path) {
  // A NUL byte would cut the path short and open another file.
  if (path.find('\0') != std::string::npos) throw IoError::FromSystem(kFileNotFoundError, path);
  StoryFile file;
  int error = 0;
  file.handle_ = OpenHandle(path, file.regular_, error);
  if (file.handle_ == -1) throw IoError::FromSystem(error, path);
  file.limit_ = (file.regular_ ? file.Size() : 0) + kStreamLimit;
  return file;
}

std::size_t StoryFile::Read(char* out, std::size_t size, int& error) {
  // One block past the limit is enough to tell that the file goes on.
  if (read_ > limit_) {
    error = kFileTooLargeError;
    return 0;
  }
  const std::size_t got = ReadSome(out, size, error);
  read_ += got;
  if (read_ > limit_) {
    error = kFileTooLargeError;
    return 0;
  }
  return got;
}

StoryFile::StoryFile(StoryFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), regular_(other.regular_), limit_(other.limit_), read_(other.read_) {}

StoryFile& StoryFile::operator=(StoryFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
    regular_ = other.regular_;
    limit_ = other.limit_;
    read_ = other.read_;
  }
  return *this;
}

StoryFile::~StoryFile() { Close(); }

}  // namespace velmora
