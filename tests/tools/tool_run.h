#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace velmora::testing {

struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs `command` (a shell line) with `input` on its standard input.
ToolRun RunTool(const std::string& command, const std::string& input = {});

// `path` quoted for the shell.
std::string Quote(const std::filesystem::path& path);

// A shell command that bounds the virtual memory of what follows it to
// `kib` KiB, so that a run that would take the machine's memory fails
// instead. AddressSanitizer reserves far more address space than it uses,
// so under it the bound is left to the plain build.
std::string MemoryBound(std::size_t kib);

}  // namespace velmora::testing
