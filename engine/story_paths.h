#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Where the reader finds a story, relative to its working folder.
inline constexpr std::string_view kTextFolderPath = "../text";
inline constexpr std::string_view kMoveTablePath = "../text/move/mo_000.txt";
inline constexpr std::string_view kDetailPathPrefix = "../text/detail_m/dm_";
inline constexpr std::string_view kDetailPathSuffix = ".txt";

// The detail text's path: the detail id put in byte for byte, with nothing
// added or checked.
std::string DetailPath(std::string_view detail_id);

// Whether the reader's path for `detail_id` stays inside the story's detail
// folder: it holds no NUL byte and no ".." segment.
bool InsideDetailFolder(std::string_view detail_id);

}  // namespace velmora
