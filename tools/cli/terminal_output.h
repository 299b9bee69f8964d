#pragma once

#include <streambuf>
#include <string>
#include <string_view>

namespace velmora {

// What reaches a person's terminal: the one guard every message of every
// tool goes through. Its bytes go out as TerminalSafe makes them: every
// control character but LF and TAB as its picture, bytes that are not UTF-8
// as U+FFFD, so that nothing a path, a name or a saved file holds can
// command the terminal. A character cut between two writes is held back
// until its last byte comes, or until a flush.
class TerminalSafeOutput : public std::streambuf {
 public:
  explicit TerminalSafeOutput(std::streambuf& to) : to_(to) {}
  TerminalSafeOutput(const TerminalSafeOutput&) = delete;
  TerminalSafeOutput& operator=(const TerminalSafeOutput&) = delete;
  // Sends what is held back, as it stands.
  ~TerminalSafeOutput() override;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  void Pass(bool whole);

  std::streambuf& to_;
  std::string pending_;
};

// From here on, std::cerr goes through a TerminalSafeOutput onto standard
// error, unbuffered, each write checked by the system alone (a message that
// cannot be said is not a failure of the run).
void GuardStandardError();

// "TOOL: TEXT" and a line end on standard error, through the guard.
void SayLine(std::string_view tool, std::string_view text);

// A path or a name set into a message of one line goes in through
// PictureControls (display/visible_text.h), its line ends shown too, so that
// the message stays one line.

// A line of progress on standard error when it is a terminal, written over
// by the next and cleared by EndProgress: the one output meant to move the
// cursor, so it bypasses the guard and holds only the tool's own words.
void ShowProgress(std::string_view line);
void EndProgress();

}  // namespace velmora
