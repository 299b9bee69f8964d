#include "engine/line_reader.h"

#include "engine/io_error.h"
#include "engine/story_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velmora {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1A';

}  // namespace

LineReader LineReader::Open(const std::string& path) { return LineReader(StoryFile::Open(path), path); }

LineReader::LineReader(StoryFile file, std::string path) : file_(std::move(file)), path_(std::move(path)) {
  // A short file, like most detail texts, needs no full block; one byte more
  // than its size lets the first read see the end at once.
  constexpr std::size_t kSmallest = 4096;
  if (const std::uint64_t size = file_.regular() ? file_.Size() : kBlockSize; size < kBlockSize) {
    block_size_ = std::max(static_cast<std::size_t>(size) + 1, kSmallest);
  }
  block_.reset(new char[block_size_]);
  pos_ = end_ = block_.get();
}

LineReader::LineReader(std::string_view bytes) : pos_(bytes.data()), end_(bytes.data() + bytes.size()) {
  at_end_ = true;
  // An empty view may have no data pointer at all, which memchr must not see.
  if (bytes.empty()) return;
  if (const void* z = std::memchr(pos_, kCtrlZ, bytes.size())) end_ = static_cast<const char*>(z);
}

LineReader::LineReader(LineReader&& other) noexcept { *this = std::move(other); }

LineReader& LineReader::operator=(LineReader&& other) noexcept {
  if (this != &other) {
    file_ = std::move(other.file_);
    path_ = std::move(other.path_);
    block_ = std::move(other.block_);
    block_size_ = other.block_size_;
    pos_ = other.pos_;
    end_ = other.end_;
    at_end_ = other.at_end_;
    skip_lf_ = other.skip_lf_;
    carry_out_ = other.carry_out_;
    in_line_ = other.in_line_;
    carry_ = std::move(other.carry_);
  }
  return *this;
}

LineReader::~LineReader() = default;

void LineReader::Refill() {
  int error = 0;
  const std::size_t got = file_.Read(block_.get(), block_size_, error);
  // A file that never ends fails at the file's bound instead of holding one endless line whole.
  if (error != 0) throw IoError::FromSystem(error, path_);
  pos_ = block_.get();
  end_ = pos_ + got;
  if (got == 0) {
    at_end_ = true;
  } else if (const void* z = std::memchr(pos_, kCtrlZ, got)) {
    end_ = static_cast<const char*>(z);
    at_end_ = true;
  }
}

bool LineReader::Next(std::string_view& line) {
  if (carry_out_) {
    carry_.clear();
    carry_out_ = false;
  }
  std::string_view piece;
  bool more = false;
  if (!NextPiece(piece, more)) return false;
  if (!more) {
    line = piece;
    return true;
  }
  // A line that crosses blocks is joined before the next block overwrites its start.
  carry_.assign(piece);
  while (more && NextPiece(piece, more)) carry_.append(piece);
  line = carry_;
  carry_out_ = true;
  return true;
}

bool LineReader::NextPiece(std::string_view& piece, bool& more) {
  for (;;) {
    if (pos_ == end_) {
      if (!at_end_) {
        Refill();
        continue;
      }
      if (!in_line_) return false;
      // The input ends the line whose pieces were handed out.
      in_line_ = more = false;
      piece = {};
      return true;
    }
    if (skip_lf_) {
      skip_lf_ = false;
      if (*pos_ == kLf) {
        ++pos_;
        continue;
      }
    }
    const auto left = static_cast<std::size_t>(end_ - pos_);
    const char* cr = static_cast<const char*>(std::memchr(pos_, kCr, left));
    if (cr == nullptr) {
      piece = std::string_view(pos_, left);
      pos_ = end_;
      in_line_ = more = true;
      return true;
    }
    piece = std::string_view(pos_, static_cast<std::size_t>(cr - pos_));
    in_line_ = more = false;
    pos_ = cr + 1;
    if (pos_ != end_) {
      if (*pos_ == kLf) ++pos_;
    } else if (!at_end_) {
      skip_lf_ = true;
    }
    return true;
  }
}

}  // namespace velmora
