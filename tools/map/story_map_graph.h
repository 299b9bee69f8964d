#pragma once

// The Graphviz side of StoryMap, shared by its building and its output.
#include "tools/map/story_map.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <functional>
#include <string>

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

// Graphviz's own warnings and errors go to stderr marked as the tool's.
void SayGraphvizMessages();

// A line of a layout child's report to the tool: "L" laid out, "D" done,
// "E" and an error, "W" and the errno of a failed write, "R" and dot's
// rankdir, "S" spread to a screen's proportions.
void Tell(int report, const std::string& line);

// Lays `g` out with dot's ranks from left to right, or from top to bottom
// when that comes nearer a screen's proportions, and spreads a drawing that
// is still too wide; says which on `report`. False when dot failed.
bool LayOutRanks(GVC_t* gvc, Agraph_t* g, int report);

// Runs `work` in a child process, which lays out and writes what `job`
// asks for and tells the tool on the descriptor it is given, and watches it
// under the job's time limit. Throws MapError saying what failed.
Rendered Supervise(const RenderJob& job, const std::function<void(int report)>& work);

}  // namespace velmora
