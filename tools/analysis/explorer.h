#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora {

class Findings;
class MemoryStory;

struct ExploreOptions {
  // A few seconds' work on a desktop, and some 30 MB.
  std::size_t max_states = 100'000;
  // The working folder as the author named it, and the player's command, for
  // the reproduction lines.
  std::string folder = ".";
  std::string player = "velmora-play";
  // Show a progress line on stderr while the work is long.
  bool progress = false;
  // When set and it turns true, the exploration stops at once, its findings incomplete.
  const std::atomic<bool>* cancel = nullptr;
  // Keep the event states each move is shown with (ExploreResult::shown_with),
  // for an editor that offers to play from them: some 130 bytes a move.
  bool event_states = false;
};

// What a reader can reach from start-up, found by playing every choice.
struct ExploreResult {
  std::size_t states = 0;
  std::size_t transitions = 0;
  // The bound on states was reached: some state had a move to a state left
  // unexplored, so what is said of reachability holds for the states explored.
  bool stopped = false;
  bool cancelled = false;   // options.cancel stopped it
  std::size_t moves = 0;    // distinct move ids with a record
  std::size_t endings = 0;  // endings reached
  // Every ending (a move whose record shows no entry), by id in table
  // order, as reached or never reached.
  std::vector<std::string> endings_reached, endings_never;
  std::size_t entries = 0;  // live, nameable entries of the moves reached
  std::size_t entries_taken = 0;
  std::unordered_set<std::string> moves_reached;
  // The moves shown in some state from which no ending can be reached.
  std::unordered_set<std::string> soft_locked;
  // (move id, entry from 1, alternate) for every target the reader can take.
  std::set<std::tuple<std::string, int, bool>> targets_taken;
  // With ExploreOptions::event_states, the events ended in the states that
  // show each move: the first kShownEventStates distinct lists found,
  // nearest start-up first, each the keys of the ended events in slot
  // order; and how many there are in all.
  struct EventStates {
    std::vector<std::vector<std::string>> ended;
    std::size_t count = 0;
  };
  static constexpr std::size_t kShownEventStates = 8;
  std::unordered_map<std::string, EventStates> shown_with;
};

// Breadth-first over every state the reader can reach, a state being the
// move shown, its text, the live menu and the event table. Each transition
// is one engine choice over `story`. Findings go to `out` when it is given,
// each with the shortest choice sequence that shows it.
ExploreResult Explore(MemoryStory& story, const ExploreOptions& options, Findings* out);

}  // namespace velmora
