#include "generated_story.h"
#include "heap_counter.h"
#include "peak_memory.h"

#include "engine/disk_story.h"
#include "engine/memory_story.h"
#include "tools/check/check_run.h"
#include "tools/map/map_run.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace velmora::bench {
namespace {

// Discards what it is given, as a terminal nobody reads would.
class NullBuffer : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// Runs velmora-check as `run` says, its report discarded, once per
// iteration; returns the most memory one run named `key` held beyond what
// the process held before it. peak_heap_bytes is the same of the heap alone.
std::size_t PeakOfChecks(benchmark::State& state, const CheckRun& run, const std::string& key) {
  NullBuffer discard;
  std::ostream sink(&discard);
  std::size_t peak = 0;
  std::size_t heap = 0;
  for (auto _ : state) {
    PeakMemory::Reset();
    HeapCounter::ResetPeak();
    benchmark::DoNotOptimize(RunCheck(run, sink));
    peak = std::max(peak, PeakMemory::SinceReset());
    heap = std::max(heap, HeapCounter::PeakSinceReset());
  }
  state.counters["peak_heap_bytes"] = static_cast<double>(heap);
  return PeakMemory::MostOf(key, peak);
}

// `velmora-check --no-explore` from the bytes on disk to the sorted, printed
// findings, over the engine benchmark's table (second argument 0), one with
// a fault on most records (1) or one with a fault in every entry (2). peak_bytes is the most memory the run
// held beyond what the process held before it.
void BM_CheckTool(benchmark::State& state) {
  constexpr TableKind kKinds[] = {TableKind::kWritten, TableKind::kManyFindings, TableKind::kFlood};
  const TableKind kind = kKinds[state.range(1)];
  const GeneratedStory& story = StoryOf(static_cast<std::size_t>(state.range(0)), kind);
  CheckRun run;
  run.folder = story.work.string();
  run.explore = false;
  const std::size_t peak =
      PeakOfChecks(state, run, "check/" + std::to_string(state.range(0)) + "/" + std::to_string(state.range(1)));
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["peak_over_table"] = static_cast<double>(peak) / static_cast<double>(story.bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * story.bytes));
}

// The index the explorer plays over, as velmora-check and velmora-map build
// it before their first move: the table read whole and indexed.
void BM_PlayIndex(benchmark::State& state) {
  const GeneratedStory& story = StoryOf(static_cast<std::size_t>(state.range(0)));
  const DiskStory disk(story.work.string());
  std::size_t peak = 0;
  for (auto _ : state) {
    PeakMemory::Reset();
    MemoryStory index(disk);
    benchmark::DoNotOptimize(index.table().move_count());
    peak = std::max(peak, PeakMemory::SinceReset());
  }
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * story.bytes));
}

// All of velmora-check, exploration and report included, on a chain of
// range(0) moves: a state per move, and findings all along the chain. Its
// memory must grow with the chain's length, not with its square.
void BM_ExploreChain(benchmark::State& state) {
  const auto moves = static_cast<std::size_t>(state.range(0));
  const GeneratedStory& story = StoryOf(moves, TableKind::kChain);
  CheckRun run;
  run.folder = story.work.string();
  const std::size_t peak = PeakOfChecks(state, run, "chain/" + std::to_string(moves));
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["bytes_per_move"] = static_cast<double>(peak) / static_cast<double>(moves);
}

// What BM_MapRender draws: the DOT, the SVG with velmora-map's defaults, or
// a PNG laid out by sfdp with the bound on edges raised for it, of the engine
// benchmark's story; a book's SVG, PNG or page with the defaults; the engine
// benchmark's story as a page.
enum MapKind { kMapDot = 0, kMapSvg = 1, kMapPng = 2, kBookSvg = 3, kBookPng = 4, kBookHtml = 5, kMapHtml = 6 };

// velmora-map from the bytes on disk to the file written (or refused), on a
// generated story of range(0) moves. refused is 1 when the map was refused;
// a PNG's width and height are its pixels.
void BM_MapRender(benchmark::State& state) {
  const auto kind = static_cast<MapKind>(state.range(1));
  const bool book = kind == kBookSvg || kind == kBookPng || kind == kBookHtml;
  const GeneratedStory& story =
      StoryOf(static_cast<std::size_t>(state.range(0)), book ? TableKind::kBook : TableKind::kWritten);
  MapRun run;
  run.folder = story.work.string();
  run.format = kind == kMapDot                       ? "dot"
               : kind == kMapSvg || kind == kBookSvg ? "svg"
               : kind == kMapPng || kind == kBookPng ? "png"
                                                     : "html";
  run.output = (story.root / ("map." + run.format)).string();
  if (kind == kMapPng) {
    run.map.layout = "sfdp";
    run.map.max_edges = 20'000;
  }
  // The refusal's message each time would bury the results.
  const int saved = ::dup(2);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 2);
  int status = 0;
  for (auto _ : state) status = RunMap(run);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(null);
  state.counters["refused"] = status == 0 ? 0 : 1;
  if (run.format == "png" && status == 0) {
    std::ifstream in(*run.output, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const auto be32 = [&](int at) {
      return static_cast<double>(header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]);
    };
    state.counters["width"] = be32(16);
    state.counters["height"] = be32(20);
  }
  if (status == 0) state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(*run.output));
}

BENCHMARK(BM_CheckTool)
    ->Args({10000, 0})
    ->Args({1000000, 0})
    ->Args({10000, 1})
    ->Args({1000000, 1})
    ->Args({100000, 2})
    ->Args({1000000, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExploreChain)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayIndex)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapRender)
    ->Args({10000, kMapDot})
    ->Args({10000, kMapSvg})
    ->Args({500, kMapPng})
    ->Args({1000, kMapSvg})
    ->Args({1000, kMapPng})
    ->Args({500, kBookSvg})
    ->Args({1000, kBookSvg})
    ->Args({500, kBookPng})
    ->Args({1000, kBookPng})
    ->Args({5000, kBookHtml})
    ->Args({5000, kMapHtml})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::bench
