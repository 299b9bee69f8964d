#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

// One line of velmora-play's input: a position of the list, "=NAME", or
// nothing to take (a blank line or a "#" comment).
struct Choice {
  enum class Kind { kNone, kPosition, kName, kBad };
  Kind kind = Kind::kNone;
  // kPosition: from 1; a number too large for any list reads as kTooFar.
  std::size_t position = 0;
  std::string name;  // kName: UTF-8, compared with the decoded names
  // The line as its records show it: without line end, comment and the
  // blanks before the comment.
  std::string text;

  static constexpr std::size_t kTooFar = 1000;
};

// Reads one input line (without its LF; a CR before it is dropped). A
// position is decimal digits, nothing before them, optionally followed by
// blanks and a "#" comment; "=NAME" takes the rest of the line as the name.
Choice ReadChoice(std::string_view line);

// A failure to read velmora-play's input, with the text to show.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The lines of an input that ends lines with LF, read from a descriptor in
// blocks. A line is at most kMaxLine bytes, so that an input with no line
// ends (such as /dev/zero) fails instead of filling memory.
class InputLines {
 public:
  static constexpr std::size_t kMaxLine = 1 << 20;

  // `name` names the input in messages ("standard input", a file's path).
  InputLines(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

  // The next line, without its LF; false at the end of the input. Throws
  // InputError when a read fails or a line is too long.
  bool Next(std::string& line);
  // The number of the line Next gave last, from 1.
  std::size_t line_number() const { return line_number_; }
  const std::string& name() const { return name_; }

 private:
  bool Fill();

  int fd_;
  std::string name_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool at_end_ = false;
  std::size_t line_number_ = 0;
};

}  // namespace velmora
