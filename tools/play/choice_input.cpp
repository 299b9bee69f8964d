/*
 * Cuts the bytes of a descriptor into lines and turns a line into a Choice. InputLines keeps the
 * bytes not yet given out in buffer_ from start_ on; Next takes lines from there and has Fill read
 * another block when no LF is left. ReadChoice keeps no state and marks a malformed line kBad
 * rather than throwing, so InputError means a failed read or an overlong line.
 */
#include "tools/play/choice_input.h"
#include "display/visible_text.h"

#include "tools/cli/file_system.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace velmora {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

Choice ReadChoice(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  Choice choice;
  // A '#' here belongs to the name, so names are taken before a comment is looked for.
  if (line.starts_with('=')) {
    choice.kind = Choice::Kind::kName;
    choice.name.assign(line.substr(1));
    choice.text.assign(line);
    return choice;
  }
  // What stands before a comment, if the line has one where a comment may start.
  std::string_view body = line;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // '3 # go' and '3#go' both leave '3', but 'a#b' has no comment and stays whole.
    if (line[i] == '#' && (i == 0 || IsBlank(line[i - 1]) || std::isdigit(static_cast<unsigned char>(line[i - 1])))) {
      body = line.substr(0, i);
      break;
    }
  }
  while (!body.empty() && IsBlank(body.back())) body.remove_suffix(1);
  choice.text.assign(body);
  std::size_t blanks = 0;
  while (blanks < body.size() && IsBlank(body[blanks])) ++blanks;
  if (blanks == body.size()) return choice;  // blank, or only a comment
  std::size_t digits = 0;
  std::size_t position = 0;
  for (; digits < body.size() && std::isdigit(static_cast<unsigned char>(body[digits])); ++digits) {
    // Saturates: no list is that long, and the number must not overflow.
    position = std::min(position * 10 + static_cast<std::size_t>(body[digits] - '0'), Choice::kTooFar);
  }
  // The digits must fill the whole body: '12' is a position, ' 12' and '12a' are kBad.
  choice.kind = digits > 0 && digits == body.size() ? Choice::Kind::kPosition : Choice::Kind::kBad;
  choice.position = position;
  return choice;
}

bool InputLines::Fill() {
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  constexpr std::size_t kBlock = 64 * 1024;
  const std::size_t old = buffer_.size();
  buffer_.resize(old + kBlock);
  int error = 0;
  const long n = ReadSome(fd_, buffer_.data() + old, kBlock, error);
  if (n < 0) {
    buffer_.resize(old);
    throw InputError("cannot read " + PictureControls(name_) + ": " + std::strerror(error));
  }
  buffer_.resize(old + static_cast<std::size_t>(n));
  return n > 0;
}

bool InputLines::Next(std::string& line) {
  std::size_t searched = start_;
  for (;;) {
    const std::size_t lf = buffer_.find('\n', searched);
    if (lf != std::string::npos) {
      line.assign(buffer_, start_, lf - start_);
      start_ = lf + 1;
      break;
    }
    if (buffer_.size() - start_ > kMaxLine) {
      throw InputError(PictureControls(name_) + ": line " + std::to_string(line_number_ + 1) + " is longer than " +
                       std::to_string(kMaxLine) + " bytes: is it a file of choices?");
    }
    // Fill moves the pending bytes to the front, so a count stays right where an index would not:
    // with start_ at 10 and 25 bytes held, the search resumes at 15.
    const std::size_t known = buffer_.size() - start_;  // searched already: no LF in them
    if (at_end_ || !Fill()) {
      // A last line without LF is still given; at_end_ keeps later calls from reading the
      // descriptor again.
      at_end_ = true;
      if (start_ == buffer_.size()) return false;
      line.assign(buffer_, start_, std::string::npos);
      start_ = buffer_.size();
      break;
    }
    searched = start_ + known;
  }
  ++line_number_;
  return true;
}

}  // namespace velmora
