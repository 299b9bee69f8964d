#include "tool_run.h"

#include "support/temp_story.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <sstream>
#include <sys/wait.h>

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
  for (const char c : path.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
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

ToolRun RunTool(const std::string& command, const std::string& input) {
  const TempStory scratch;
  const auto in = scratch.root() / "stdin";
  const auto out = scratch.root() / "stdout";
  const auto err = scratch.root() / "stderr";
  std::ofstream(in, std::ios::binary) << input;
  const int status =
      std::system((command + " <" + Quote(in) + " >" + Quote(out) + " 2>" + Quote(err)).c_str());
  ToolRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(out);
  run.err = Slurp(err);
  return run;
}

}  // namespace velmora::testing
