#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace velmora {

class ChoiceTree;
class Findings;
struct Reproduction;
class EventTable;
class MoveTable;

// What the reader has in front of them. The text area and the menu are both
// the last record applied in full (a move that applies none changes neither),
// so a state is that record, which of its entries lead to their alternate,
// and the event table; its menu is rebuilt from the record when it is played.
struct ExploredState {
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  std::uint32_t line = 0;        // the record shown, from 1; 0 before any
  std::uint32_t move = kNone;    // its move's first record, from 0
  std::uint32_t events = 0;      // the event table, by number
  std::uint16_t alternates = 0;  // bit i: entry i + 1 leads to its alternate

  bool SameAs(const ExploredState& o) const {
    return line == o.line && alternates == o.alternates && events == o.events;
  }
};

// A choice whose taking failed: it raised an error, or no record has the
// target it took, so nothing changed.
struct FailedChoice {
  std::uint32_t state;
  std::uint8_t choice;  // the position taken, from 0
  bool error;
  bool operator<(const FailedChoice& o) const { return state < o.state || (state == o.state && choice < o.choice); }
};

// The choices between an exploration's states, looked up either way.
class StateEdges {
 public:
  StateEdges(std::size_t states, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges, bool forward);
  // The states one choice from `s` leads to (when built forward).
  std::span<const std::uint32_t> to(std::uint32_t s) const;
  // The states with a choice that leads to `s`.
  std::span<const std::uint32_t> from(std::uint32_t s) const;
  // Every state from which one of `seeds` can be reached, as 1 in its place.
  std::vector<char> Reaching(const std::vector<std::uint32_t>& seeds) const;

 private:
  std::vector<std::uint32_t> to_start_, to_, from_start_, from_;
};

// What one exploration saw, for working out what holds the reader where.
struct ExploredGraph {
  const MoveTable& table;
  const std::vector<ExploredState>& states;
  const std::deque<EventTable>& events;     // by ExploredState::events
  const StateEdges& edges;                  // built forward
  const std::vector<FailedChoice>& failed;  // sorted
  // Per move's first record, two bits per entry: 1 when its usual target
  // was taken in some state, 2 its alternate.
  const std::vector<std::uint32_t>& taken;
  const std::vector<char>& locked;   // per state: proven to reach no ending
  const std::vector<char>& can_end;  // per state: some ending can be reached from it
  const ChoiceTree& tree;            // each state's first way in; its numbers are the states'
  bool endings;                      // some move of the table ends the story
  // How a finding at state `node` is seen (and `extra`, a position taken there, or -1), ending on `end_line`.
  std::function<Reproduction(std::uint32_t node, int extra, std::uint32_t end_line)> shown_at;
};

// One finding for each line some locked state shows, at `first_locked[k]`
// (the line's first locked state): from there no ending can be reached. Each
// says in which event states it holds when not in all, and leads to where its
// cause may be: the nearest choice that fails or entry never read, the nearest
// target never taken, the screen where the reader was first held. A part of
// the story with no way out at all is one finding at the entry that leads
// into it, naming its moves, and its screens lead there.
void ReportLocks(const ExploredGraph& graph, const std::vector<std::uint32_t>& first_locked, Findings& out);

}  // namespace velmora
