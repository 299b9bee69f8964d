#pragma once

#include <optional>
#include <string>

namespace velmora {

struct PlaySettings;

// A session at the terminal: the choices on standard input, the transcript
// to standard output, and with `record` both saved as NAME.choices and
// NAME.jsonl for --expect. Returns the exit status.
int RunSession(const PlaySettings& settings, const std::optional<std::string>& record);

}  // namespace velmora
