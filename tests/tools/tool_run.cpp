/*
 * Runs command-line tools as child processes for tests. RunTool goes through the shell, waits, and
 * hands back what the tool wrote by way of scratch files, while StartedTool forks and execs
 * directly so a test can act on the tool's pid as it works. HeldCall supplies the variables for a
 * preloaded library and keeps a pipe whose write end the tool inherits: lines on it carry pids,
 * and its end shows that no holder is left. So the tool must be started before WaitHeld() or
 * WaitEnded(), which close this side's write end.
 */
#include "tool_run.h"

#include "support/temp_story.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <cerrno>

namespace velmora::testing {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Quote(const std::filesystem::path& path) {
  std::string q = "'";
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote added, and the string reopened: a'b becomes 'a'\''b'.
  for (const char c : path.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string FloodTable(int records) {
  std::string entries;
  for (int i = 0; i < 10; ++i) entries += ",Go,zz,none,zz";
  std::string table = "000,,000,,mend\r\n";
  // Each record takes 160 bytes: 7 of id, 6 of ",,000,", 140 of entries and 7 of ending, hence the
  // 20.
  table.reserve(static_cast<std::size_t>(records) * (entries.size() + 20));
  char id[16];
  for (int n = 1; n < records; ++n) {
    std::snprintf(id, sizeof id, "%07d", n);
    table.append(id).append(",,000,").append(entries).append(",mend\r\n");
  }
  return table;
}

std::string MemoryBound(std::size_t kib) {
#if defined(__SANITIZE_ADDRESS__)
  (void)kib;
  return {};
#else
  // One malloc arena per thread reserves 64 MiB of address space each: two
  // keep the bound about memory used, however many threads a tool starts.
  return "export MALLOC_ARENA_MAX=2; ulimit -v " + std::to_string(kib) + "; ";
#endif
}

StartedTool::StartedTool(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  pid_ = ::fork();
  // The parent leaves here, also when fork failed; pid_ is then -1 and Wait() skips it.
  if (pid_ != 0) return;
  // putenv keeps the pointer itself, which is fine because the strings last until execv replaces
  // the child.
  for (const std::string& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
  const int null = ::open("/dev/null", O_RDWR);
  for (const int fd : {0, 1, 2}) ::dup2(null, fd);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

StartedTool::~StartedTool() { Wait(); }

std::vector<int> StartedTool::Children() const {
  std::vector<int> children;
  std::ifstream list("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
  for (int child; list >> child;) {
    // A finished child stays listed until its parent reaps it, so zombies are dropped here.
    if (!Ended(child)) children.push_back(child);
  }
  return children;
}

int StartedTool::Wait() {
  // A status of -1 means not reaped yet; later calls, the destructor's among them, return the
  // stored one. It is the raw form: exit code 3 reads as 768.
  if (pid_ > 0 && status_ == -1) {
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
  }
  return status_;
}

namespace {

// A wait that never ends is a failure, never a hung suite; it is no measure
// of the tool's speed, since what it waits for comes at once or not at all.
constexpr int kGuardMilliseconds = 120'000;

// The sanitizer's runtime is preloaded before nothing else unless told so.
std::string SanitizerOptions() {
#if defined(__SANITIZE_ADDRESS__)
  const char* options = std::getenv("ASAN_OPTIONS");
  return std::string(options != nullptr ? options : "") + ":verify_asan_link_order=0";
#else
  return {};
#endif
}

}  // namespace

HeldCall::HeldCall(std::string call) : call_(std::move(call)) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  read_ = fds[0];
  write_ = fds[1];
  ::fcntl(read_, F_SETFD, FD_CLOEXEC);
}

HeldCall::~HeldCall() {
  for (const int fd : {read_, write_}) {
    if (fd >= 0) ::close(fd);
  }
}

// Unlike Environment(), this sets no VELMORA_HELD_FD, so the command is not told of the pipe.
std::string HeldCall::Prefix() const {
  std::string prefix = "LD_PRELOAD=" + Quote(VELMORA_HELD_CALL_LIBRARY) + " VELMORA_HELD_CALL=" + call_ + " ";
  if (const std::string options = SanitizerOptions(); !options.empty()) prefix += "ASAN_OPTIONS=" + Quote(options) + " ";
  return prefix;
}

std::vector<std::string> HeldCall::Environment() const {
  std::vector<std::string> environment{std::string("LD_PRELOAD=") + VELMORA_HELD_CALL_LIBRARY,
                                       "VELMORA_HELD_CALL=" + call_, "VELMORA_HELD_FD=" + std::to_string(write_)};
  if (const std::string options = SanitizerOptions(); !options.empty()) environment.push_back("ASAN_OPTIONS=" + options);
  return environment;
}

int HeldCall::WaitHeld() {
  // The tool has its own copy by now; ours would keep the pipe from ending.
  if (write_ >= 0) ::close(write_);
  // Keeps the destructor and later waits from closing a descriptor number that may have been
  // reused.
  write_ = -1;
  for (;;) {
    // One read may bring several lines: from "41\n42\n" this call returns 41 and the next finds 42
    // without polling.
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      const int pid = std::atoi(pending_.substr(0, end).c_str());
      pending_.erase(0, end + 1);
      return pid;
    }
    pollfd ready{read_, POLLIN, 0};
    if (::poll(&ready, 1, kGuardMilliseconds) <= 0) return -1;
    char block[64];
    const ssize_t n = ::read(read_, block, sizeof block);
    if (n <= 0) return -1;
    pending_.append(block, static_cast<std::size_t>(n));
  }
}

bool HeldCall::WaitEnded() {
  if (write_ >= 0) ::close(write_);
  write_ = -1;
  for (;;) {
    pollfd ready{read_, POLLIN, 0};
    if (::poll(&ready, 1, kGuardMilliseconds) <= 0) return false;
    char block[64];
    const ssize_t n = ::read(read_, block, sizeof block);
    // End of file comes only when the last copy of the write end is closed; pids read on the way
    // are discarded.
    if (n == 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

bool Ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The name in parentheses may itself hold a ')', so the last one counts: in "12 (a) b) Z 1" the
  // state is two characters after it.
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

ToolRun RunTool(const std::string& command, const std::string& input) {
  const TempStory scratch;
  const auto in = scratch.root() / "stdin";
  const auto out = scratch.root() / "stdout";
  const auto err = scratch.root() / "stderr";
  // The temporary stream closes at the end of this statement, so the input is on disk before the
  // tool starts.
  std::ofstream(in, std::ios::binary) << input;
  const int status = std::system((command + " <" + Quote(in) + " >" + Quote(out) + " 2>" + Quote(err)).c_str());
  ToolRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(out);
  run.err = Slurp(err);
  return run;
}

}  // namespace velmora::testing
