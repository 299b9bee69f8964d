#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// A story file's bytes, mapped read-only for one pass over them.
class MappedFile {
 public:
  // Throws IoError as the reader's opening of `path` would.
  static MappedFile Open(const std::string& path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {data_, size_}; }

 private:
  MappedFile() = default;
  void Release();

  const char* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  std::string copy_;  // files that cannot be mapped, such as pipes
};

}  // namespace velmora
