#pragma once

#include "engine/io_error.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A story file's bytes, read whole into memory for one pass over them. A
// large file is read in parts side by side; a copy in memory, unlike a
// mapping, cannot fault when an author saves over the file mid-check.
class WholeFile {
 public:
  // Opens and reads `path`; throws IoError as the reader's opening of it
  // would. A failed read throws too, unless `read_error` is given: then it
  // keeps the error there and the bytes are those read before it.
  static WholeFile Read(const std::string& path, std::optional<IoError>* read_error = nullptr);
  // Bytes from elsewhere, kept as they are.
  explicit WholeFile(std::string bytes);
  // Bytes shared with others, who change them no more while this holds them.
  explicit WholeFile(std::shared_ptr<const std::string> bytes);

  WholeFile(WholeFile&& other) noexcept;
  WholeFile& operator=(WholeFile&& other) noexcept;
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  ~WholeFile();

  std::string_view bytes() const { return shared_ ? std::string_view(*shared_) : std::string_view(data_, size_); }

 private:
  WholeFile() = default;
  void Release();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t reserved_ = 0;  // bytes of anonymous memory behind data_, or 0 when the bytes are in copy_
  std::string copy_;          // files read as a stream, such as pipes or files that changed while read
  std::shared_ptr<const std::string> shared_;  // or bytes kept by others too
};

}  // namespace velmora
