#pragma once

#include "engine/move_table.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {

class Analysis;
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

// What taking an entry does with its event code, by the engine's own table.
enum class EntryCode : std::uint8_t { kNone, kRecords, kTests, kFull, kNotNumber };

enum class EdgeKind : std::uint8_t { kUsual, kAlternate, kGhosts };

// One edge of the map, as the move's record has it.
struct MapEdge {
  EdgeKind kind = EdgeKind::kUsual;
  EntryCode code = EntryCode::kNone;
  int entry = 0;   // from 1; for ghosts, the first of them
  int ghosts = 0;  // how many ghost entries the edge stands for
  std::string_view name, event, target;
  std::uint32_t to = MoveTable::kNone;  // the target's first record, kNone when it has none
  bool live = false;                    // a reader who takes it goes there
  bool dead = false;                    // an alternate whose event no entry records, as the analysis knows
};

// What the map marks, each with the legend's words for it.
enum class Mark : std::uint8_t {
  kMove, kStart, kEnding, kSoftLocked, kUnlinked, kUnreached, kMissing,
  kEntry, kRecords, kAlternate, kDead, kGhosts, kNotNumber, kUntaken,
};
inline constexpr int kMarks = 14;
std::string_view LegendText(Mark mark);

// Story text for a label: decoded, controls shown, cut.
std::string Prose(std::string_view cp932, std::size_t max);
// An id as the map shows it: its blanks, controls and bytes that are not CP932 visible.
std::string IdText(std::string_view id);

// Everything about the story's map but its drawing: which moves are drawn,
// their links both ways, what is known of each, and the words that say it.
// Moves are numbered densely, 0 to move_count() - 1, in the table's order.
class MapPlan {
 public:
  static constexpr std::uint32_t kNone = MoveTable::kNone;

  // The map of the story `analysis` is of, marked as it says (with what its
  // exploration found, if it explored). Throws MapTooLarge over the options'
  // bounds, before building what it refuses, and MapError when --from names
  // no move.
  MapPlan(const Analysis& analysis, const MapOptions& options);

  MemoryStory& story() const { return story_; }
  const MoveTable& table() const { return table_; }
  const MapOptions& options() const { return options_; }
  const ExploreResult* explored() const { return explored_; }
  const Analysis& analysis() const { return analysis_; }

  std::uint32_t move_count() const { return static_cast<std::uint32_t>(moves_.size()); }
  // The move whose first record is at `first`, or kNone.
  std::uint32_t Dense(std::uint32_t first) const { return first == kNone ? kNone : dense_[first]; }
  MoveTable::Move move(std::uint32_t d) const { return table_.MoveAt(moves_[d]); }
  std::string_view id(std::uint32_t d) const { return table_.id(moves_[d]); }

  // The moves drawn, in table order, and whether one is.
  const std::vector<std::uint32_t>& drawn() const { return drawn_; }
  bool is_drawn(std::uint32_t d) const { return drawn_flag_[d] != 0; }
  // The story's nodes (moves and missing targets) and edges drawn.
  std::size_t nodes() const { return nodes_; }
  std::size_t edges() const { return edges_; }

  bool ending(std::uint32_t d) const { return ending_[d] != 0; }
  bool linked(std::uint32_t d) const { return linked_[d] != 0; }  // some link leads from the first move here
  bool can_end(std::uint32_t d) const { return can_end_[d] != 0; }
  // By the exploration, when there was one; true without it.
  bool reached(std::uint32_t d) const;
  bool soft_locked(std::uint32_t d) const;  // no ending statically, or by the exploration
  // Its links to and from moves that are not drawn.
  std::uint32_t outside(std::uint32_t d) const { return outside_[d]; }
  // Its box, or -1, and the boxes' names.
  int cluster(std::uint32_t d) const { return cluster_[d]; }
  const std::vector<std::string>& cluster_names() const { return cluster_names_; }

  // The edges of move `d`, in its record's order: each entry's target, its
  // alternate once its event has ended, and one edge for its ghost entries.
  std::vector<MapEdge> EdgesOf(std::uint32_t d) const;
  // Whether a reader takes the edge, by the exploration; true without one.
  bool Taken(std::uint32_t d, const MapEdge& e) const;

  // The field of the move's last record an edge comes from.
  static std::uint32_t EdgeField(const MapEdge& e);
  // The words of the map, the same in every drawing of it.
  std::string EdgeLabel(const MapEdge& e) const;
  std::string EdgeTooltip(std::uint32_t d, const MapEdge& e) const;
  // What an entry's target that no record has does, as velmora-check tells
  // it at the first entry that leads there.
  std::string MissingNote(std::string_view id) const;
  // "(did you mean '024'?)" for a target no record has that velmora-check
  // takes for a slip of an id that one has ("(full-width; did you mean
  // '1502'?)" for its full-width form), or empty.
  std::string MissingHint(std::string_view id) const;
  // The first lines of a move's detail text, decoded and cut, or what
  // reading it raises.
  std::vector<std::string> DetailLines(std::uint32_t d, std::size_t count, std::size_t width) const;

 private:
  void IndexMoves();
  void LinkMoves();
  std::vector<char> Reach(const std::vector<std::uint32_t>& from, const std::vector<std::uint32_t>& start,
                          const std::vector<std::uint32_t>& to) const;
  std::uint32_t FindFrom(const std::string& text) const;
  void ChooseDrawn();
  void CountDrawn();
  std::vector<std::uint32_t> ReachedOnly(const std::vector<std::uint32_t>& endings) const;
  void GroupByEndings(const std::vector<std::uint32_t>& endings);
  void GroupByPrefix();
  void AddCluster(const std::string& label, const std::vector<std::uint32_t>& members);
  template <typename Visit>
  void ForEachEdgeOf(std::uint32_t first, Visit visit) const;

  // The no-record finding of the first entry that leads to each target no record has.
  const std::unordered_map<std::string_view, std::uint32_t>& NoRecordFindings() const;

  const Analysis& analysis_;
  MemoryStory& story_;
  const MoveTable& table_;
  const ExploreResult* explored_;
  MapOptions options_;

  std::vector<std::uint32_t> moves_;               // per move, in table order: its first record
  std::vector<std::uint32_t> dense_;               // per line: the move whose first record it is, or kNone
  std::vector<char> ending_, linked_, can_end_;
  std::vector<std::uint32_t> out_start_, out_, in_start_, in_;  // the live links, both ways
  std::vector<std::uint32_t> drawn_;
  std::vector<char> drawn_flag_;
  std::vector<std::uint32_t> outside_;  // per move: its links to and from moves not drawn
  std::vector<int> cluster_;            // per move: its box, or -1
  std::vector<std::string> cluster_names_;
  std::size_t nodes_ = 0;
  std::size_t edges_ = 0;
  mutable std::unordered_map<std::string_view, std::uint32_t> no_record_;
  mutable bool no_record_found_ = false;
};

}  // namespace velmora
