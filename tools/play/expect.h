#pragma once

#include <string>

namespace velmora {

struct PlaySettings;

// --expect: a run held against its saved --json transcript, the choices on
// standard input for a file, or every NAME.choices of a folder against its
// NAME.jsonl; with `update`, the transcripts that differ are rewritten.
// Returns the exit status.
int RunExpect(const PlaySettings& settings, const std::string& golden_or_folder, bool update);

}  // namespace velmora
