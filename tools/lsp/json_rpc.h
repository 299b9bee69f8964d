#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::lsp {

// The error codes of JSON-RPC 2.0 and of the language server protocol.
enum class ErrorCode : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kServerNotInitialized = -32002,
  kRequestFailed = -32803,
};

// Cuts a client's byte stream into message bodies by their Content-Length
// headers. It holds only the bytes it was given and not yet handed out, and
// never more than one body's worth because of a header: a body is kept as it
// arrives, never reserved ahead. A header it cannot read is answered as an
// error, and reading goes on at the next "Content-Length".
class FrameReader {
 public:
  // Headers longer than this are not a client's.
  static constexpr std::size_t kMaxHeader = 8 * 1024;
  // The room kept for the bytes still to come: a document's text is large
  // once, and keystrokes after it are small.
  static constexpr std::size_t kRoomKept = std::size_t{1} << 20;

  explicit FrameReader(std::size_t max_body) : max_body_(max_body) {}

  void Append(std::string_view bytes);

  // The next message body, or why the bytes before it are no message.
  struct Frame {
    std::string body;
    std::string error;  // not empty for bytes that are no message
  };
  // Nothing while the next frame's bytes have not all come.
  std::optional<Frame> Next();

  // Whether bytes of an unfinished frame are held: at the end of the input
  // they are a truncated message.
  bool pending() const { return (pos_ < buffer_.size() && !skipping_) || skip_body_ > 0; }

 private:
  std::optional<Frame> Header();
  void Resync();
  bool Skip();
  void Compact();

  std::size_t max_body_;
  std::string buffer_;
  std::size_t pos_ = 0;  // where the unread bytes start
  std::optional<std::size_t> body_size_;
  bool skipping_ = false;      // looking for the next header after bytes that were none
  std::size_t skip_body_ = 0;  // bytes still to drop of a body whose frame was refused
};

// Content-Length framing of one message body.
std::string Framed(std::string_view body);

}  // namespace velmora::lsp
