#pragma once

#include "tools/lsp/navigation.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora::lsp {

// The command an editor's map follows the cursor with: one argument {"uri",
// "line" as the editor counts it}, answered with the move the map is to
// select, {"move", "line"}, or nulls where there is none, and the story's
// working "folder", from which velmora-map draws the map.
inline constexpr char kRecordCommand[] = "velmora.recordAt";

// The move whose record holds editor line `line` of the table, or for a
// detail text (`detail_id`) the move of the first record that shows it:
// {"move" decoded, "line" from 1 of the record the reader shows for that
// move, which is the line the map's page names a move by}.
nlohmann::json RecordAt(const StoryView& view, std::uint32_t line, std::optional<std::string_view> detail_id);

}  // namespace velmora::lsp
