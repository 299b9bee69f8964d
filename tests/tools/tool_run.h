#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::testing {

struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs `command` (a shell line) with `input` on its standard input.
ToolRun RunTool(const std::string& command, const std::string& input = {});

// A tool started in the background, its standard streams on /dev/null and
// `environment` ("NAME=value" each) added to its own; for signalling it while
// it works. Waits for it at Wait(), or when destroyed.
class StartedTool {
 public:
  explicit StartedTool(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});
  ~StartedTool();
  StartedTool(const StartedTool&) = delete;
  StartedTool& operator=(const StartedTool&) = delete;

  int pid() const { return pid_; }
  // The processes the tool has started and that still run.
  std::vector<int> Children() const;
  // Its wait status.
  int Wait();

 private:
  int pid_ = -1;
  int status_ = -1;
};

// One call of a tool's that never returns (tests/tools/held_call.cpp:
// gvLayout, the map's layout, or rename, a written file put in place), so
// that the step making it lasts as long as a test needs, on any machine.
class HeldCall {
 public:
  explicit HeldCall(std::string call);
  ~HeldCall();
  HeldCall(const HeldCall&) = delete;
  HeldCall& operator=(const HeldCall&) = delete;

  // Shell words that hold the call in the command they precede.
  std::string Prefix() const;
  // The variables that hold it and tell this object of it, for StartedTool.
  std::vector<std::string> Environment() const;
  // Once the tool has started: the id of the first process that reached
  // the call, or -1 if none did.
  int WaitHeld();
  // Whether every process that reached the call has ended.
  bool WaitEnded();

 private:
  std::string call_;
  int read_ = -1;
  int write_ = -1;
  std::string pending_;
};

// Whether process `pid` has ended (a zombie no one has reaped counts as ended).
bool Ended(int pid);

// A move table of `records` records whose every record after the first has
// ten entries to a move no record has: ten findings a record, 140 bytes.
std::string FloodTable(int records);

// The bytes of the file at `path`, or nothing when it cannot be read.
std::string Slurp(const std::filesystem::path& path);

// `path` quoted for the shell.
std::string Quote(const std::filesystem::path& path);

// A shell command that bounds the virtual memory of what follows it to
// `kib` KiB, so that a run that would take the machine's memory fails
// instead. AddressSanitizer reserves far more address space than it uses,
// so under it the bound is left to the plain build.
std::string MemoryBound(std::size_t kib);

}  // namespace velmora::testing
