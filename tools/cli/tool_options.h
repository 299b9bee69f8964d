#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Exit codes shared by the author tools.
inline constexpr int kExitClean = 0;
inline constexpr int kExitFound = 1;   // found what the tool looks for: errors, a playthrough that differs
inline constexpr int kExitCannot = 2;  // could not run: bad options, no working folder, unreadable input, failed output

// Reads a tool's arguments: long flags, "-C DIR" or "-CDIR", and "--name VALUE" or "--name=VALUE".
class ToolOptions {
 public:
  ToolOptions(int argc, char** argv, const std::vector<std::string>& flags, const std::vector<std::string>& valued);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  bool has(std::string_view flag) const;
  std::optional<std::string> value(std::string_view name) const;
  // The working folder: "-C DIR", else the current one (".").
  const std::string& folder() const { return folder_; }
  bool folder_given() const { return folder_given_; }

 private:
  std::vector<std::string> seen_;
  std::vector<std::pair<std::string, std::string>> values_;
  std::string folder_ = ".";
  bool folder_given_ = false;
  std::string error_;
};

// Answers bad options (with `usage` on stderr) and --help (with `usage` on
// stdout); the exit status when the tool stops there, or nothing.
std::optional<int> EarlyExit(std::string_view tool, const ToolOptions& options, std::string_view usage);

// Reads the exploration's budget when it is given: "--explore-time S" (seconds,
// decimals allowed) into `time`, "--explore-memory MB" (mebibytes) into
// `memory`, either of them 0 or more; false, having said why on stderr, when
// a value is not such a number.
bool ReadExploreBudget(std::string_view tool, const ToolOptions& options, std::chrono::milliseconds& time,
                       std::size_t& memory);
// The same for any option `name` that takes a positive number.
bool ReadCount(std::string_view tool, const ToolOptions& options, std::string_view name, std::size_t& count);

// Runs a tool's `work` and returns its exit status. A failure that escapes
// it is said on stderr as "TOOL: WHY" and is exit 2; running out of memory,
// there or wherever else it ends the process, is "TOOL: out of memory".
int RunReporting(std::string_view tool, const std::function<int()>& work);

// Whether `folder` exists and is a folder; says why not on stderr.
bool UsableFolder(std::string_view tool, const std::string& folder);

}  // namespace velmora
