#include "generated_story.h"
#include "heap_counter.h"

#include "engine/disk_story.h"
#include "engine/move_engine.h"
#include "engine/window_ops.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <memory>

namespace velmora::bench {
namespace {

class NullWindow : public WindowOps {
 public:
  void SetMemoText(std::string_view text) override { benchmark::DoNotOptimize(text.data()); }
  void ClearNames() override {}
  void AppendName(std::string_view name) override { benchmark::DoNotOptimize(name.data()); }
  std::string NamesText() const override { return {}; }
  int NamesIndex() const override { return -1; }
  void ShowMessage(std::string_view) override {}
};

// The floor: read the table in large blocks and count CR bytes.
void BM_RawScan(benchmark::State& state) {
  const GeneratedStory& story = StoryOf(static_cast<std::size_t>(state.range(0)));
  const std::size_t block = 256 * 1024;
  std::unique_ptr<char[]> buffer(new char[block]);
  for (auto _ : state) {
    const int fd = ::open(story.move_table.c_str(), O_RDONLY);
    std::size_t lines = 0;
    ssize_t got;
    while ((got = ::read(fd, buffer.get(), block)) > 0) {
      const char* p = buffer.get();
      const char* end = p + got;
      while (const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(end - p))) {
        ++lines;
        p = static_cast<const char*>(cr) + 1;
      }
    }
    ::close(fd);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * story.bytes));
}

// One move whose id matches one record, against a window that shows nothing.
void BM_GoToMove(benchmark::State& state) {
  const GeneratedStory& story = StoryOf(static_cast<std::size_t>(state.range(0)));
  DiskStory files(story.work.string());
  NullWindow window;
  MoveEngine engine(window, files);
  for (auto _ : state) engine.GoToMove(story.middle_id);
  if (engine.menu_count() < 4) state.SkipWithError("the record was not found");
  // The most heap one move uses: bounded by the block and the longest line, not the table.
  HeapCounter::ResetPeak();
  engine.GoToMove(story.middle_id);
  state.counters["peak_heap_bytes"] = static_cast<double>(HeapCounter::PeakSinceReset());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * story.bytes));
}

BENCHMARK(BM_RawScan)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GoToMove)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::bench
