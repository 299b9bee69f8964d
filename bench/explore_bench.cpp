#include "generated_story.h"
#include "peak_memory.h"

#include "engine/memory_story.h"
#include "tools/analysis/explorer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace velmora::bench {
namespace {

// A generated story of `moves` moves in memory, every detail text present, so
// that exploring it moves rather than stops at the first missing file.
std::unique_ptr<MemoryStory> StoryInMemory(std::size_t moves, TableKind kind = TableKind::kWritten) {
  std::string table;
  std::map<std::string, std::string, std::less<>> details;
  for (std::size_t i = 0; i < moves; ++i) {
    table += GeneratedRecord(i, moves, kind);
    table += "\r\n";
    details.emplace(GeneratedDetailId(i, kind), "page\r\n");
  }
  return std::make_unique<MemoryStory>(std::move(table), std::move(details));
}

// Options that stop the exploration once `batches` batches of states were
// played, by a clock that ticks a second each time the explorer asks it.
ExploreOptions Batches(int batches, unsigned threads) {
  ExploreOptions options;
  options.threads = threads;
  options.budget.time = std::chrono::seconds(batches);
  auto ticks = std::make_shared<std::chrono::steady_clock::time_point>();
  options.clock = [ticks] { return *ticks += std::chrono::seconds(1); };
  return options;
}

// Exploration of a story of range(0) moves, the same amount of it at every
// size, on one thread. Each iteration explores twice, for range(1) and for
// 2 × range(1) batches of states, and its time is the second run's minus the
// first's: the cost of the transitions the second adds, without the setup
// each run pays once and whatever is done once per run. per_transition is
// that time over those added transitions.
void BM_Explore(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto story = StoryInMemory(static_cast<std::size_t>(state.range(0)));
  const auto batches = static_cast<int>(state.range(1));
  std::size_t added = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const ExploreResult a = Explore(*story, Batches(batches, 1), nullptr);
    const auto t1 = Clock::now();
    const ExploreResult b = Explore(*story, Batches(2 * batches, 1), nullptr);
    const auto t2 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>((t2 - t1) - (t1 - t0)).count());
    added = b.transitions - a.transitions;
  }
  state.counters["transitions"] = static_cast<double>(added);
  state.counters["per_transition"] = benchmark::Counter(
      static_cast<double>(added), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A whole exploration of range(1) batches of states on one thread, setup
// included: what one run of velmora-check spends exploring.
void BM_ExploreWhole(benchmark::State& state) {
  const auto story = StoryInMemory(static_cast<std::size_t>(state.range(0)));
  const ExploreOptions options = Batches(static_cast<int>(state.range(1)), 1);
  std::size_t transitions = 0;
  for (auto _ : state) {
    const ExploreResult result = Explore(*story, options, nullptr);
    transitions = result.transitions;
    benchmark::DoNotOptimize(result.states);
  }
  state.counters["transitions"] = static_cast<double>(transitions);
  state.counters["per_transition"] = benchmark::Counter(
      static_cast<double>(transitions), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Explore)->Args({10000, 1})->Args({100000, 1})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExploreWhole)->Args({10000, 2})->Args({100000, 2})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::bench
