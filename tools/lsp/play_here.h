#pragma once

#include "tools/lsp/navigation.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
class Player;
struct ExploreResult;
struct StartState;
}

namespace velmora::lsp {

// The command a "Play from here" lens runs, with one argument: {"uri", the
// record's "line" as the editor counts it, and optionally "events", the keys
// of the events ended at the start}.
inline constexpr char kPlayCommand[] = "velmora.playFromHere";

// A lens on every record the reader shows (the last of its move id), one for
// each of the first few event states the last exploration showed its move
// with, or one with none when it has not been explored or never showed it.
nlohmann::json PlayLenses(const StoryView& view, const ExploreResult* explored);

// Plays the move of the record at editor line `line` from the state the
// events ended give (by default the first the exploration showed it with,
// or none) through the reader's own start, and answers what the reader sees
// then: {"move", "events", "line", "text", "entries": [{"name", "move",
// "line" or null, "alternate", "event"}], "boxes": [{"type", "text"}], and
// "shown", all of it as lines to read}. Throws std::invalid_argument with
// the reason for a line that holds no record or events that cannot be ended.
nlohmann::json PlayFromHere(const StoryView& view, std::uint32_t line,
                            const std::optional<std::vector<std::string>>& events, const ExploreResult* explored);

// The table line (from 1) of the record that holds editor line `line`, or 0 for none.
std::uint32_t RecordLineAt(const StoryView& view, std::uint32_t line);

// The state PlayFromHere starts in for the record at editor line `line`;
// throws std::invalid_argument as it does.
StartState RecordStart(const StoryView& view, std::uint32_t line, const std::optional<std::vector<std::string>>& events,
                       const ExploreResult* explored);

// The screen `player` shows now, in PlayFromHere's shape, at the move `move`
// (the story's bytes) and after the boxes `boxes` ([{"type", "text"}]).
nlohmann::json ScreenOf(const StoryView& view, const Player& player, std::string_view move, nlohmann::json boxes);

}  // namespace velmora::lsp
