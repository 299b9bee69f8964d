#include "generated_story.h"

#include "engine/disk_story.h"
#include "engine/memory_story.h"
#include "tools/diagnostics.h"
#include "tools/explorer.h"
#include "tools/mapped_file.h"
#include "tools/static_checker.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

namespace velmora::bench {
namespace {

// The static checks over the engine benchmark's table, read and checked whole.
void BM_CheckStatic(benchmark::State& state) {
  const GeneratedStory& story = StoryOf(static_cast<std::size_t>(state.range(0)));
  DiskStory disk(story.work.string());
  std::size_t found = 0;
  for (auto _ : state) {
    MappedFile table = MappedFile::Open(disk.Resolve(kMoveTablePath));
    Diagnostics out;
    CheckStatic(table.bytes(), disk, &disk, out);
    found = out.all().size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["findings"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * story.bytes));
}

// A generated story of `moves` moves in memory, every detail text present, so
// that exploring it moves rather than stops at the first missing file.
std::unique_ptr<MemoryStory> ExploredStory(std::size_t moves) {
  std::string table;
  std::map<std::string, std::string, std::less<>> details;
  for (std::size_t i = 0; i < moves; ++i) {
    const std::string line = GeneratedRecord(i, moves);
    table += line;
    table += "\r\n";
    details.emplace(line.substr(0, line.find(',')), "page\r\n");
  }
  return std::make_unique<MemoryStory>(std::move(table), std::move(details));
}

// Exploration with the same bound on states at every size, so the time per
// transition shows what a bigger story costs each choice.
void BM_Explore(benchmark::State& state) {
  const auto story = ExploredStory(static_cast<std::size_t>(state.range(0)));
  ExploreOptions options;
  options.max_states = static_cast<std::size_t>(state.range(1));
  std::size_t transitions = 0;
  for (auto _ : state) {
    const ExploreResult result = Explore(*story, options, nullptr);
    transitions = result.transitions;
    benchmark::DoNotOptimize(result.states);
  }
  state.counters["transitions"] = static_cast<double>(transitions);
  state.counters["per_transition"] = benchmark::Counter(static_cast<double>(transitions),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

BENCHMARK(BM_CheckStatic)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Explore)->Args({10000, 20000})->Args({100000, 20000})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::bench
