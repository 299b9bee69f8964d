/*
 * Starts tools as child processes for tests, in two ways. RunTool goes through the shell, blocks
 * until the command is done and collects its output from scratch files, while StartedTool forks
 * and executes directly, so the caller gets control back while the tool works. Quote and
 * MemoryBound return pieces of shell text to build RunTool's command from. Process state is read
 * from /proc.
 */
#include "tool_run.h"

#include "support/temp_story.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <cerrno>

namespace velmora::testing {
namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string Quote(const std::filesystem::path& path) {
  std::string q = "'";
  // A quote cannot be escaped inside single quotes, so each one closes the string, adds an escaped
  // quote and reopens it: a'b becomes 'a'\''b'.
  for (const char c : path.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string FloodTable(int records) {
  std::string entries;
  for (int i = 0; i < 10; ++i) entries += ",Go,zz,none,zz";
  std::string table = "000,,000,,mend\r\n";
  // A record with a seven-digit id takes 7 + 6 + 140 + 7 = 160 bytes, which is entries.size() +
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

StartedTool::StartedTool(const std::vector<std::string>& argv) {
  pid_ = ::fork();
  if (pid_ != 0) return;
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
    // A zombie stays in the kernel's list until its parent reaps it, so it is filtered out here.
    if (!Ended(child)) children.push_back(child);
  }
  return children;
}

int StartedTool::Wait() {
  // A status of -1 means not reaped yet; later calls, the destructor's included, return the kept
  // status.
  if (pid_ > 0 && status_ == -1) {
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
  }
  return status_;
}

bool Ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The command name stands in parentheses and may itself hold ')' or spaces, so the last ')' is
  // the one to count from: in "12 (a) b) Z 1" the state letter is two places after it.
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

ToolRun RunTool(const std::string& command, const std::string& input) {
  const TempStory scratch;
  const auto in = scratch.root() / "stdin";
  const auto out = scratch.root() / "stdout";
  const auto err = scratch.root() / "stderr";
  std::ofstream(in, std::ios::binary) << input;
  // The redirections bind to the last command of the line, so after MemoryBound's prefix they
  // apply to the tool.
  const int status = std::system((command + " <" + Quote(in) + " >" + Quote(out) + " 2>" + Quote(err)).c_str());
  ToolRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(out);
  run.err = Slurp(err);
  return run;
}

}  // namespace velmora::testing
