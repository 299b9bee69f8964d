#pragma once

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

}  // namespace velmora::testing
