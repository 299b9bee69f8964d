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
  return file;
}

StoryFile::StoryFile(StoryFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), regular_(other.regular_) {}

StoryFile& StoryFile::operator=(StoryFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
    regular_ = other.regular_;
  }
  return *this;
}

StoryFile::~StoryFile() { Close(); }

}  // namespace velmora
