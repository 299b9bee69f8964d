#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// What one exploration may take before it stops, cut short. Every tool
// explores with the same budget unless told otherwise: in ten seconds and
// 1 GiB a desktop sees every state of a story of some 30 million states.
struct ExploreBudget {
  static constexpr std::chrono::milliseconds kDefaultTime{10'000};
  static constexpr std::size_t kDefaultMemory = std::size_t{1} << 30;
  std::chrono::milliseconds time = kDefaultTime;
  // Of the memory the exploration holds, as it counts it: the same at any
  // number of threads, so that a run cut short by it is too.
  std::size_t memory = kDefaultMemory;
};

struct ExploreOptions {
  ExploreBudget budget;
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
  // Threads that explore side by side (0: one per core). What is found is
  // the same at any number.
  unsigned threads = 0;
  // The clock the time budget is kept by, asked as the exploration begins and
  // after each batch of states played (in a small story, the states one
  // choice further from start-up): the system's steady clock unless a test
  // gives its own.
  std::function<std::chrono::steady_clock::time_point()> clock;
};

// What a reader can reach from start-up, found by playing every choice.
struct ExploreResult {
  std::size_t states = 0;
  std::size_t transitions = 0;
  // The budget ran out, or the exploration was cancelled, before every state
  // was played: some state found was never played, so what is said of
  // reachability holds for the states explored.
  bool stopped = false;
  bool cancelled = false;  // options.cancel stopped it
  // What stopped it: the budget's time or memory, or the story's states not
  // fitting the explorer's word (a table of more lines or event keys than it has room for).
  enum class Stop : std::uint8_t { kNone, kTime, kMemory, kCancelled, kTooLarge };
  Stop stop = Stop::kNone;
  ExploreBudget budget;     // the budget it had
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
// record shown, which of its entries lead to their alternate, and the event
// table. Each choice is the engine's, resolved once per record. Findings go
// to `out` when it is given, each with the shortest choice sequence that
// shows it, the first such in breadth-first order.
ExploreResult Explore(MemoryStory& story, const ExploreOptions& options, Findings* out);

}  // namespace velmora
