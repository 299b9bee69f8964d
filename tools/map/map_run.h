#pragma once

#include "tools/analysis/explorer.h"
#include "tools/map/story_map.h"

#include <chrono>
#include <optional>
#include <string>

namespace velmora {

// What one run of velmora-map is asked to do.
struct MapRun {
  std::string folder = ".";  // the working folder the reader would start in
  std::string format = "dot";
  std::optional<std::string> output;  // -o; DOT goes to standard output without it
  bool explored = false;
  ExploreOptions exploration;
  // Its bounds, when 0, are those of DefaultBounds.
  MapOptions map;
  std::chrono::seconds time_limit{60};
  bool progress = false;  // show the render's progress on stderr
};

// The most nodes and edges drawn unless asked otherwise: for DOT alone, what
// Graphviz holds in memory at ease; for a drawing, what the layout lays out
// in seconds.
struct MapBounds {
  std::size_t nodes;
  std::size_t edges;
};
MapBounds DefaultBounds(const std::string& format, const std::string& layout);

// Reads the story and writes its map: all that velmora-map does once its
// options are read. Says what went wrong on stderr; returns the exit status.
int RunMap(const MapRun& run);

}  // namespace velmora
