/*
 * Joins prefix, id and suffix, so "000" gives "../text/detail_m/dm_000.txt".
 */
#include "engine/story_paths.h"

namespace velmora {

std::string DetailPath(std::string_view detail_id) {
  std::string path;
  // The exact final length, so no append below reallocates.
  path.reserve(kDetailPathPrefix.size() + detail_id.size() + kDetailPathSuffix.size());
  path.append(kDetailPathPrefix).append(detail_id).append(kDetailPathSuffix);
  return path;
}

}  // namespace velmora
