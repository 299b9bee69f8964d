#pragma once

#include "engine/story_file.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

// Cuts story bytes into lines: CR ends a line and swallows one LF right after
// it, a lone LF stays in the line, Ctrl-Z (or the end) ends the input, and a
// final line end adds no empty line. Lines are views valid until the next call
// to Next(); memory stays bounded by the block size and the longest line.
class LineReader {
 public:
  // Opens `path` for reading, without waiting on a pipe or a device; throws IoError.
  static LineReader Open(const std::string& path);
  // Reads lines from bytes already in memory; `bytes` must outlive the reader.
  explicit LineReader(std::string_view bytes);

  LineReader(LineReader&& other) noexcept;
  LineReader& operator=(LineReader&& other) noexcept;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // Stores the next line in `line`; false at the end of the input. Throws
  // IoError when a read fails.
  bool Next(std::string_view& line);
  // As Next, but a line that crosses blocks comes in pieces, none longer
  // than a block: `more` is true for every piece but a line's last. Memory
  // stays bounded by the block, whatever the line.
  bool NextPiece(std::string_view& piece, bool& more);

  static constexpr std::size_t kBlockSize = 256 * 1024;

 private:
  LineReader(StoryFile file, std::string path);
  void Refill();

  StoryFile file_;
  std::string path_;
  std::size_t block_size_ = kBlockSize;
  std::unique_ptr<char[]> block_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  bool at_end_ = false;     // nothing more to read: end of file or Ctrl-Z seen
  bool skip_lf_ = false;    // the last block ended on a CR
  bool carry_out_ = false;  // the last line Next handed out was carry_, a line that crossed blocks
  bool in_line_ = false;    // NextPiece handed out a piece of a line that goes on
  std::string carry_;
};

}  // namespace velmora
