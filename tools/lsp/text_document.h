#pragma once

#include "display/editor_text.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::lsp {

// What an editor counts a line's characters in, as the client and the
// server agreed.
enum class Units { kUtf8, kUtf16 };

// A place as the editor names it: its line (split at CR LF, CR or LF, as
// editors split them, whatever the reader does) and its code units into it.
struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  bool operator==(const Position&) const = default;
};

// A story file's text as an editor holds it, kept as the CP932 bytes the
// checks read: an edit encodes only the text it inserts, so bytes nobody
// touched stay exactly as they were. Characters with no CP932 form stand as
// '?', whose width in the editor is the original character's, and a byte the
// editor holds as a byte (one that was not UTF-8 in its message) is one
// code unit there, whatever CP932 makes of it.
class TextDocument {
 public:
  TextDocument(Cp932Bytes text, Units units);

  const std::string& bytes() const { return *bytes_; }
  // The bytes for a story to read in place: an edit after leaves them to it
  // and changes a copy.
  std::shared_ptr<const std::string> shared_bytes() const { return bytes_; }
  const std::vector<Unencodable>& unencodable() const { return unencodable_; }
  const std::vector<std::size_t>& raw() const { return raw_; }
  std::uint32_t line_count() const { return static_cast<std::uint32_t>(starts_.size()); }

  // The byte at a position: a line past the last is the end, a character
  // past a line's end is that end, and one inside a character its start.
  std::size_t OffsetOf(Position position) const;
  // The position of a byte offset; one inside a line end is the line's end.
  Position PositionOf(std::size_t offset) const;

  // Replaces bytes [begin, end) with the editor's UTF-8 text, whose code
  // points from `raw_base` on stand for bytes (EncodeCp932).
  void Replace(std::size_t begin, std::size_t end, std::string_view utf8, char32_t raw_base = 0);

 private:
  // Where line n's text ends: its line end, or the end of the bytes.
  std::size_t LineEnd(std::uint32_t n) const;
  std::uint32_t LineOf(std::size_t offset) const;
  // The editor's code units of each character of bytes [begin, end), in order.
  template <typename Visit>
  void ForEachCharacter(std::size_t begin, std::size_t end, Visit&& visit) const;
  // Line starts after `from`, in bytes [from, to] (to included).
  void FindStarts(std::size_t from, std::size_t to, std::vector<std::size_t>& out) const;

  std::shared_ptr<std::string> bytes_;
  std::vector<Unencodable> unencodable_;
  std::vector<std::size_t> raw_;
  std::vector<std::size_t> starts_;  // of each line; line 0 starts at 0
  Units units_;
};

}  // namespace velmora::lsp
