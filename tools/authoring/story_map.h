#pragma once

#include <string>

namespace velmora {

class MemoryStory;
struct ExploreResult;

// The story as a Graphviz graph: a node per move, an edge per entry's target.
// With `explored`, what a reader can never reach is greyed.
class StoryMap {
 public:
  StoryMap(MemoryStory& story, const ExploreResult* explored);
  ~StoryMap();
  StoryMap(const StoryMap&) = delete;
  StoryMap& operator=(const StoryMap&) = delete;

  // The graph in DOT.
  std::string Dot() const;
  // Lays the graph out and renders it to `path` in `format` (svg, png, ...);
  // false when Graphviz cannot.
  bool Render(const std::string& format, const std::string& path) const;

 private:
  struct Graph;
  Graph* graph_;
};

}  // namespace velmora
