/*
 * Joins a detail id into its file path and, as a separate test, rejects ids with a NUL byte or a
 * climbing segment.
 */
#include "engine/story_paths.h"

#include <algorithm>

namespace velmora {

std::string DetailPath(std::string_view detail_id) {
  std::string path;
  path.reserve(kDetailPathPrefix.size() + detail_id.size() + kDetailPathSuffix.size());
  path.append(kDetailPathPrefix).append(detail_id).append(kDetailPathSuffix);
  return path;
}

bool InsideDetailFolder(std::string_view detail_id) {
  if (detail_id.find('\0') != std::string_view::npos) return false;
  // Tested with prefix and suffix on: "../x" yields the segment "dm_..", which passes, while
  // "a/../b" yields a bare ".." and is refused.
  const std::string name = "dm_" + std::string(detail_id) + std::string(kDetailPathSuffix);
  for (std::size_t at = 0; at <= name.size();) {
    const std::size_t slash = std::min(name.find('/', at), name.size());
    if (std::string_view(name).substr(at, slash - at) == "..") return false;
    at = slash + 1;
  }
  return true;
}

}  // namespace velmora
