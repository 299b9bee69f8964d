#pragma once

#include "engine/move_engine.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct Choice;

// A saved playthrough is NAME.choices, the choices as the lines velmora-play
// reads, beside NAME.jsonl, the --json transcript they gave; --record writes
// both, --expect replays them, and an editor's play pane saves and loads them.
inline constexpr char kChoicesSuffix[] = ".choices";
inline constexpr char kTranscriptSuffix[] = ".jsonl";

// The line saved for a choice: as it was written, and for a position that
// took an entry the name of the entry (`picked`, the story's bytes) as a comment.
std::string ChoicesLine(const Choice& choice, std::optional<std::string_view> picked);

// The first line of NAME.choices: the command that replays it, from the
// working folder `folder` and the start `start` (none for start-up's).
std::string ChoicesHeader(std::string_view folder, const std::optional<StartState>& start, std::string_view name);

// The choices of the file at `path` in order, its blank and comment lines
// left out, read as --expect reads a folder's; throws InputError.
std::vector<Choice> ReadChoices(const std::string& path);

}  // namespace velmora
