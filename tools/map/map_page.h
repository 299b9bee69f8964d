#pragma once

#include "tools/map/story_map.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class FdOutput;
struct MapFindings;

// The map as one self-contained HTML page: the whole map laid out once by
// Graphviz, drawn, panned, zoomed and searched in the browser, with each
// move's text, entries, what leads to it and its neighbourhood a click
// away, and velmora-check's findings marked on it.
class MapPage {
 public:
  // Throws MapError when Graphviz cannot build the page's graph.
  MapPage(const MapPlan& plan, const MapFindings& findings);
  ~MapPage();
  MapPage(const MapPage&) = delete;
  MapPage& operator=(const MapPage&) = delete;

  // The layout the page is laid out with: ChosenLayout's for its size.
  const std::string& layout() const { return layout_; }
  std::size_t nodes() const { return nodes_.size(); }

  // Lays the page's graph out in a child process, watched as a drawing's
  // rendering is (job.layout and job.fd are the page's own). Throws MapError.
  Rendered LayOut(RenderJob job);
  // The page, once laid out; false when a write failed.
  bool Write(FdOutput& out) const;

 private:
  struct Graph;
  // A node of the page: a drawn move, or a target that no record has.
  struct Node {
    std::uint32_t move = MapPlan::kNone;  // kNone for a missing target
    std::string_view target;              // the missing target's id
    double x = 0, y = 0;
  };
  // The node an edge of move `d` leads to, or kNone when its target is not drawn.
  std::uint32_t NodeOf(const MapEdge& e) const;
  // The page's data, as JSON that is safe inside a script element.
  std::string Data() const;

  const MapPlan& plan_;
  const MapFindings& findings_;
  std::string layout_;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> node_of_move_;                // per move: its node, or kNone
  std::map<std::string_view, std::uint32_t> missing_;      // each missing target's node, by its id's bytes
  Graph* graph_ = nullptr;
};

}  // namespace velmora
