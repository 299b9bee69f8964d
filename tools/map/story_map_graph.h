#pragma once

// The Graphviz side of StoryMap, shared by its building and its output.
#include "tools/map/story_map.h"

#include <graphviz/cgraph.h>

namespace velmora {

struct StoryMap::Graph {
  Graph();
  ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  // The discipline the graph was opened with: its output goes through
  // putstr to whatever agwrite is handed.
  Agiodisc_t io;
  Agdisc_t disc;
  Agraph_t* g = nullptr;
};

// Graphviz takes names and values as char*, though it only reads them.
inline char* GvText(const char* s) { return const_cast<char*>(s); }

}  // namespace velmora
