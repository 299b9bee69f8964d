#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

class ChoiceTree;
class Findings;
struct Reproduction;
class MoveTable;

// What the reader has in front of them. The text area and the menu are both
// the last record applied in full (a move that applies none changes neither),
// so a state is that record, which of its entries lead to their alternate,
// and the event table; its menu is rebuilt from the record when it is played.
struct ExploredState {
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  std::uint32_t line = 0;        // the record shown, from 1; 0 before any
  std::uint32_t move = kNone;    // its move's first record, from 0
  std::uint16_t alternates = 0;  // bit i: entry i + 1 leads to its alternate
};

// A choice whose taking failed: it raised an error, or no record has the
// target it took, so nothing changed.
struct FailedChoice {
  std::uint32_t state;
  std::uint8_t choice;  // the position taken, from 0
  bool error;
  bool operator<(const FailedChoice& o) const { return state < o.state || (state == o.state && choice < o.choice); }
};

// One exploration's states, numbered in the order found (nearest start-up
// first), as its findings read them.
class ExploredStates {
 public:
  virtual ~ExploredStates() = default;
  virtual std::size_t size() const = 0;
  virtual ExploredState operator[](std::uint32_t s) const = 0;
  // Whether an entry with event code (or key) `code` counts as ended in state `s`.
  virtual bool Ended(std::uint32_t s, std::string_view code) const = 0;
  // The keys of the events ended in state `s`, in slot order.
  virtual std::vector<std::string> EndedKeys(std::uint32_t s) const = 0;
  // The states the choices of `s` lead to, in the order of its entries; and
  // those with a choice that leads to `s`, by number and then entry. Only the
  // choices of the states played count.
  virtual std::vector<std::uint32_t> to(std::uint32_t s) const = 0;
  virtual std::vector<std::uint32_t> from(std::uint32_t s) const = 0;
  // The state `s` was first reached from, or ChoiceTree::kStart for
  // start-up's; and the position taken there, from 0.
  virtual std::uint32_t parent(std::uint32_t s) const = 0;
  virtual int choice(std::uint32_t s) const = 0;
};

// What one exploration saw, for working out what holds the reader where.
struct ExploredGraph {
  const MoveTable& table;
  const ExploredStates& states;
  const std::vector<FailedChoice>& failed;  // those of the locked states, sorted
  // Per move's first record, two bits per entry: 1 when its usual target
  // was taken in some state, 2 its alternate.
  const std::vector<std::uint32_t>& taken;
  const std::vector<char>& locked;   // per state: proven to reach no ending
  const std::vector<char>& can_end;  // per state: some ending can be reached from it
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
