#include "generated_story.h"
#include "peak_memory.h"

#include "engine/memory_story.h"
#include "tools/analysis/findings.h"
#include "tools/analysis/explorer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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

struct ChildRun {
  int status = -1;
  long peak_kb = 0;
};

// Runs `args` as a child with its output discarded, on one core when `one_core`.
ChildRun RunChild(const std::vector<std::string>& args, bool one_core) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (one_core) {
      cpu_set_t allowed;
      CPU_ZERO(&allowed);
      sched_getaffinity(0, sizeof allowed, &allowed);
      int first = 0;
      while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) ++first;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(first, &one);
      sched_setaffinity(0, sizeof one, &one);
    }
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ChildRun run;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peak_kb = usage.ru_maxrss;
  return run;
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

// A whole exploration of the far-linked book of range(0) sections on
// range(1) threads (0: one per core), from the story in memory to its
// findings: states_per_second, and bytes_per_state of the most memory it
// held beyond what the process held before.
void BM_ExploreBook(benchmark::State& state) {
  const auto story = StoryInMemory(static_cast<std::size_t>(state.range(0)), TableKind::kFarBook);
  ExploreOptions options;
  options.threads = static_cast<unsigned>(state.range(1));
  std::size_t states = 0;
  std::size_t peak = 0;
  for (auto _ : state) {
    PeakMemory::Reset();
    Findings found;
    const ExploreResult result = Explore(*story, options, &found);
    peak = std::max(peak, PeakMemory::SinceReset());
    if (result.stopped) throw std::runtime_error("the book was not explored whole");
    states = result.states;
  }
  peak = PeakMemory::MostOf("book/" + std::to_string(state.range(0)), peak);
  state.counters["states"] = static_cast<double>(states);
  state.counters["states_per_second"] =
      benchmark::Counter(static_cast<double>(states), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["bytes_per_state"] = static_cast<double>(peak) / static_cast<double>(states);
}

// velmora-check itself on the far-linked book of range(0) sections written
// to disk, run as a child and timed from its start to its end: this build's
// (range(1) 0) or the one VELMORA_PREVIOUS_CHECK names (1), on one core
// (range(2) 1) or on all. peak_bytes is the child's most resident memory.
void BM_CheckBook(benchmark::State& state) {
  const GeneratedStory& story = StoryOf(static_cast<std::size_t>(state.range(0)), TableKind::kFarBook);
  const char* previous = std::getenv("VELMORA_PREVIOUS_CHECK");
  if (state.range(1) == 1 && previous == nullptr) {
    state.SkipWithError("VELMORA_PREVIOUS_CHECK names no earlier build's velmora-check");
    return;
  }
  const std::string program = state.range(1) == 0 ? VELMORA_CHECK : previous;
  // The earlier build explored 100,000 states unless told otherwise.
  std::vector<std::string> args = {program, "-C", story.work.string()};
  if (state.range(1) == 1) args.insert(args.end(), {"--max-states", "100000000"});
  long peak_kb = 0;
  for (auto _ : state) {
    const ChildRun run = RunChild(args, state.range(2) == 1);
    if (run.status != 0) throw std::runtime_error(program + " did not find the book clean");
    peak_kb = std::max(peak_kb, run.peak_kb);
  }
  state.counters["peak_bytes"] = static_cast<double>(peak_kb) * 1024;
}

BENCHMARK(BM_Explore)->Args({10000, 8})->Args({100000, 8})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExploreWhole)->Args({10000, 16})->Args({100000, 16})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExploreBook)
    ->ArgsProduct({{5000}, {1, 2, 4, 8, 0}})
    ->Args({2000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CheckBook)->ArgsProduct({{5000}, {0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velmora::bench
