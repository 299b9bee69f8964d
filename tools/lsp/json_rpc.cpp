#include "tools/lsp/json_rpc.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

namespace velmora::lsp {
namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kLengthName = "Content-Length";

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

void FrameReader::Append(std::string_view bytes) {
  Compact();
  buffer_.append(bytes);
}

void FrameReader::Compact() {
  if (pos_ == 0) return;
  if (pos_ == buffer_.size()) {
    buffer_.clear();
  } else if (pos_ > buffer_.size() / 2) {
    buffer_.erase(0, pos_);
  } else {
    return;
  }
  pos_ = 0;
  if (buffer_.capacity() > kRoomKept && buffer_.size() < buffer_.capacity() / 2) buffer_.shrink_to_fit();
}

// After bytes that were no header, reading goes on at the next
// "Content-Length", however the bytes up to it come.
void FrameReader::Resync() {
  body_size_.reset();
  skipping_ = true;
  ++pos_;
}

// Drops bytes up to the next "Content-Length"; false while none has come,
// keeping only a tail that may be the start of one.
bool FrameReader::Skip() {
  const std::size_t found = buffer_.find(kLengthName, pos_);
  if (found != std::string::npos) {
    pos_ = found;
    skipping_ = false;
    return true;
  }
  const std::string_view rest = std::string_view(buffer_).substr(pos_);
  for (std::size_t keep = std::min(rest.size(), kLengthName.size() - 1); keep > 0; --keep) {
    if (kLengthName.starts_with(rest.substr(rest.size() - keep))) {
      pos_ = buffer_.size() - keep;
      return false;
    }
  }
  pos_ = buffer_.size();
  return false;
}

std::optional<FrameReader::Frame> FrameReader::Header() {
  if (skipping_ && !Skip()) return std::nullopt;
  const std::string_view rest = std::string_view(buffer_).substr(pos_);
  const std::size_t end = rest.find(kHeaderEnd);
  if (end == std::string_view::npos) {
    if (rest.size() <= kMaxHeader) return std::nullopt;
    Resync();
    return Frame{{}, "a header longer than " + std::to_string(kMaxHeader) + " bytes"};
  }
  if (end > kMaxHeader) {
    Resync();
    return Frame{{}, "a header longer than " + std::to_string(kMaxHeader) + " bytes"};
  }
  std::string_view fields = rest.substr(0, end);
  std::optional<std::size_t> length;
  std::optional<std::size_t> twice;  // the one length two Content-Length fields agree on
  std::string error;
  while (error.empty()) {
    const std::size_t eol = fields.find("\r\n");
    const std::string_view field = fields.substr(0, eol);
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) {
      error = "a header line without ':'";
      break;
    }
    if (SameName(Trimmed(field.substr(0, colon)), kLengthName)) {
      const std::string_view value = Trimmed(field.substr(colon + 1));
      std::size_t n = 0;
      const auto [stop, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (value.empty() || ec != std::errc() || stop != value.data() + value.size()) {
        error = "a Content-Length that is not a number";
      } else if (n > max_body_) {
        error = "a message of " + std::string(value) + " bytes, more than the " + std::to_string(max_body_) +
                " the server takes";
      } else if (length) {
        // Either length may be the client's; a guess would cut the next message.
        error = "a header with two Content-Length fields";
        twice = *length == n ? std::optional<std::size_t>(n) : std::nullopt;
        break;
      } else {
        length = n;
      }
    }
    if (eol == std::string_view::npos) break;
    fields.remove_prefix(eol + 2);
  }
  if (error.empty() && !length) error = "a header without Content-Length";
  if (twice) {
    // The frame is dropped whole, its body with it.
    pos_ += end + kHeaderEnd.size();
    skip_body_ = *twice;
    return Frame{{}, error};
  }
  if (!error.empty()) {
    Resync();
    if (length) {
      // Past this header, so that its second Content-Length is not read as the next frame's.
      pos_ += end + kHeaderEnd.size() - 1;
    }
    return Frame{{}, error};
  }
  pos_ += end + kHeaderEnd.size();
  body_size_ = length;
  return std::nullopt;
}

std::optional<FrameReader::Frame> FrameReader::Next() {
  if (skip_body_ > 0) {
    const std::size_t skipped = std::min(skip_body_, buffer_.size() - pos_);
    pos_ += skipped;
    skip_body_ -= skipped;
    if (skip_body_ > 0) return std::nullopt;
  }
  if (!body_size_) {
    if (auto error = Header()) return error;
    if (!body_size_) return std::nullopt;
  }
  if (buffer_.size() - pos_ < *body_size_) return std::nullopt;
  Frame frame;
  if (buffer_.size() - pos_ == *body_size_ && *body_size_ > kRoomKept) {
    // A whole document's text, and all that is held: handed over, not copied, and its room with it.
    buffer_.erase(0, pos_);
    frame.body = std::exchange(buffer_, std::string());
    pos_ = 0;
  } else {
    frame.body = buffer_.substr(pos_, *body_size_);
    pos_ += *body_size_;
  }
  body_size_.reset();
  return frame;
}

std::string Framed(std::string_view body) {
  std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  frame.append(body);
  return frame;
}

}  // namespace velmora::lsp
