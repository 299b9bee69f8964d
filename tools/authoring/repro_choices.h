#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace velmora {

// The choices (from 0) that a line made by ReproLine replays, or nothing
// when `repro` is not such a line.
std::optional<std::vector<int>> ReproChoices(std::string_view repro);

}  // namespace velmora
