#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

class FdOutput;
class MemoryStory;
struct ExploreResult;

// How the story map is drawn.
struct MapOptions {
  // Only the moves within `depth` links of this one, either way. The id as
  // the table's bytes have it, or as it reads once decoded.
  std::optional<std::string> from;
  std::size_t depth = 2;
  // Moves grouped into boxes: by the id without its last digits, or by the
  // endings a reader can still reach from them.
  enum class Cluster { kNone, kPrefix, kChapter };
  Cluster cluster = Cluster::kNone;
  // The layout the graph's own attributes are chosen for: "dot", "sfdp", or
  // "auto" for dot on a small map (ChosenLayout) and sfdp on any other.
  std::string layout = "auto";
  // The most nodes (moves and missing targets) and edges drawn.
  std::size_t max_nodes = 0;
  std::size_t max_edges = 0;
};

// The most nodes and edges "auto" lays out with dot: past them, dot's time
// grows to minutes on a story whose links lead all over it.
inline constexpr std::size_t kDotMostNodes = 80;
inline constexpr std::size_t kDotMostEdges = 160;

// The layout a map of that many nodes and edges is drawn with.
std::string ChosenLayout(const MapOptions& options, std::size_t nodes, std::size_t edges);

// A map the author asked for that cannot be drawn, with the reason.
class MapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A map over the bounds, refused before any of it was built.
class MapTooLarge : public MapError {
 public:
  MapTooLarge(std::size_t nodes, std::size_t edges, bool part);
  std::size_t nodes() const { return nodes_; }
  // 0 when the nodes alone were too many to count the edges.
  std::size_t edges() const { return edges_; }
  // Whether the map was already a part (--from).
  bool part() const { return part_; }

 private:
  std::size_t nodes_;
  std::size_t edges_;
  bool part_;
};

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
// an edge per entry's target and, for an entry with an event, its alternate.
// With `explored`, what a reader can never reach is greyed.
class StoryMap {
 public:
  // Throws MapTooLarge over the options' bounds and MapError when --from
  // names no move or Graphviz cannot build the graph.
  StoryMap(MemoryStory& story, const ExploreResult* explored, const MapOptions& options = {});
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
