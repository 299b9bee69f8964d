#include "tools/cli/terminal_output.h"

#include "display/visible_text.h"
#include "tools/cli/file_system.h"

#include <iostream>

namespace velmora {
namespace {

// The bytes a UTF-8 sequence that starts with `lead` has, or 1 for a byte
// that starts none.
std::size_t SequenceSize(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// Where the character cut off at the end of `bytes` begins, or its size
// when none is.
std::size_t CutCharacter(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((b & 0xC0) == 0x80) continue;
    return SequenceSize(b) > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

// Standard error itself, unbuffered.
class StandardError : public std::streambuf {
 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return WriteAll(2, std::string_view(s, static_cast<std::size_t>(n))) == 0 ? n : 0;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return WriteAll(2, std::string_view(&ch, 1)) == 0 ? c : traits_type::eof();
  }
};

}  // namespace

TerminalSafeOutput::~TerminalSafeOutput() { Pass(true); }

void TerminalSafeOutput::Pass(bool whole) {
  const std::size_t cut = whole ? pending_.size() : CutCharacter(pending_);
  if (cut == 0) return;
  const std::string safe = TerminalSafe(std::string_view(pending_).substr(0, cut));
  to_.sputn(safe.data(), static_cast<std::streamsize>(safe.size()));
  pending_.erase(0, cut);
}

std::streamsize TerminalSafeOutput::xsputn(const char* s, std::streamsize n) {
  pending_.append(s, static_cast<std::size_t>(n));
  Pass(false);
  return n;
}

TerminalSafeOutput::int_type TerminalSafeOutput::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
  pending_.push_back(traits_type::to_char_type(c));
  Pass(false);
  return c;
}

// A flush is where the writer's text ends: nothing is held back past it.
int TerminalSafeOutput::sync() {
  Pass(true);
  return to_.pubsync();
}

void GuardStandardError() {
  // Never destroyed: a message may come from a destructor at the very end.
  static TerminalSafeOutput* const guard = new TerminalSafeOutput(*new StandardError);
  std::cerr.rdbuf(guard);
  std::cerr.setf(std::ios::unitbuf);
}

// Made safe here too, for a run function called where the guard is not in place.
void SayLine(std::string_view tool, std::string_view text) {
  std::string line(tool);
  line.append(": ").append(text);
  std::cerr << TerminalSafe(line) << '\n';
}

void ShowProgress(std::string_view line) {
  if (!IsTerminal(2)) return;
  std::string text = "\r";
  text.append(TerminalSafe(line)).append("\033[K");
  WriteAll(2, text);
}

void EndProgress() {
  if (IsTerminal(2)) WriteAll(2, "\r\033[K");
}

}  // namespace velmora
