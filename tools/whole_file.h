#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// A story file's bytes, read whole into memory for one pass over them. A
// large file is read in parts side by side; a copy in memory, unlike a
// mapping, cannot fault when an author saves over the file mid-check.
class WholeFile {
 public:
  // Throws IoError as the reader's opening or reading of `path` would.
  static WholeFile Read(const std::string& path);

  WholeFile(WholeFile&& other) noexcept;
  WholeFile& operator=(WholeFile&& other) noexcept;
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  ~WholeFile();

  std::string_view bytes() const { return {data_, size_}; }

 private:
  WholeFile() = default;
  void Release();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // bytes of anonymous memory behind data_, or 0
  std::string copy_;        // files read as a stream, such as pipes or files that changed while read
};

}  // namespace velmora
