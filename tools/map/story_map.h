#pragma once

#include "tools/map/map_plan.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace velmora {

class Analysis;
class FdOutput;

// The most nodes and edges "auto" lays out with dot: past them, dot's time
// grows to minutes on a story whose links lead all over it.
inline constexpr std::size_t kDotMostNodes = 80;
inline constexpr std::size_t kDotMostEdges = 160;

// The layout a map of that many nodes and edges is drawn with.
std::string ChosenLayout(const MapOptions& options, std::size_t nodes, std::size_t edges);

// A drawing that could not be written, with the errno of the failed write.
class MapWriteError : public MapError {
 public:
  explicit MapWriteError(int error) : MapError("write error"), error_(error) {}
  int error() const { return error_; }

 private:
  int error_;
};

// How a rendering runs: laid out and written in a child process, so that a
// layout that runs out of time, memory or stack leaves the tool able to say
// so and the output file untouched.
struct RenderJob {
  std::string layout = "dot";
  std::string format = "svg";
  int fd = -1;  // where the drawing goes
  std::chrono::seconds time_limit{60};
  // Called about once a second with the phase ("laying out", "rendering")
  // and the seconds spent; nothing when empty.
  std::function<void(const char* phase, long seconds)> progress;
};

// How a rendering was laid out: dot tries its ranks both ways and keeps the
// drawing nearer a screen's proportions.
struct Rendered {
  std::string rankdir;  // "LR" or "TB" for dot, empty for sfdp
  bool spread = false;  // dot's drawing was still too wide, and was spread from top to bottom
};

// The story as a Graphviz graph: a node per move, shown as its last record,
// an edge per entry's target and, for an entry with an event, its alternate,
// marked as the story's analysis says: when it explored the story, what a
// reader can never reach is greyed.
class StoryMap {
 public:
  // Throws MapTooLarge over the options' bounds and MapError when --from
  // names no move or Graphviz cannot build the graph.
  explicit StoryMap(const Analysis& analysis, const MapOptions& options = {});
  ~StoryMap();
  StoryMap(const StoryMap&) = delete;
  StoryMap& operator=(const StoryMap&) = delete;

  // The story's nodes and edges drawn, the legend's not counted.
  std::size_t nodes() const { return nodes_; }
  std::size_t edges() const { return edges_; }

  // The graph in DOT.
  std::string Dot() const;
  // The same written to `out`; false when a write failed.
  bool WriteDot(FdOutput& out) const;
  // The layout the graph is drawn for: options.layout, or what "auto" chose.
  const std::string& layout() const { return layout_; }

  // Lays the graph out and renders it; throws MapError saying what failed.
  Rendered Render(const RenderJob& job) const;

 private:
  struct Graph;
  Graph* graph_;
  std::size_t nodes_ = 0;
  std::size_t edges_ = 0;
  std::string layout_;
};

}  // namespace velmora
