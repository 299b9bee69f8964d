#include "generated_story.h"
#include "heap_counter.h"
#include "peak_memory.h"

#include "display/display_text.h"
#include "tools/lsp/server.h"
#include "tools/lsp/story_files.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>

namespace velmora::bench {
namespace {

std::string Frame(const nlohmann::json& message) {
  const std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string OpenFrame(const std::string& uri, const std::string& bytes) {
  return Frame({{"jsonrpc", "2.0"},
                {"method", "textDocument/didOpen"},
                {"params",
                 {{"textDocument",
                   {{"uri", uri}, {"languageId", "velmora"}, {"version", 1}, {"text", DisplayText(bytes)}}}}}});
}

// An edit at the start of `uri`'s first line: the character "x" typed after
// its first three characters, or taken out again.
std::string ChangeFrame(const std::string& uri, int version, bool insert) {
  const nlohmann::json range = {{"start", {{"line", 0}, {"character", 3}}},
                                {"end", {{"line", 0}, {"character", insert ? 3 : 4}}}};
  return Frame({{"jsonrpc", "2.0"},
                {"method", "textDocument/didChange"},
                {"params",
                 {{"textDocument", {{"uri", uri}, {"version", version}}},
                  {"contentChanges", nlohmann::json::array({{{"range", range}, {"text", insert ? "x" : ""}}})}}}});
}

// Counts the publishDiagnostics a server sends, and their bytes.
struct Published {
  std::size_t count = 0;
  std::size_t bytes = 0;
  lsp::Server::Send Sink() {
    return [this](std::string_view frame) {
      if (frame.find("publishDiagnostics") != std::string_view::npos) {
        ++count;
        bytes += frame.size();
      }
      return true;
    };
  }
  double per_publish() const { return static_cast<double>(bytes) / static_cast<double>(count); }
};

// Types the character "x" into the first line of `uri` and takes it out
// again, turn about, once per iteration, each time until it is published.
void Keystrokes(benchmark::State& state, lsp::Server& server, const std::string& uri, const Published& published) {
  const std::string typed = ChangeFrame(uri, 2, true);
  const std::string erased = ChangeFrame(uri, 3, false);
  int round = 0;
  for (auto _ : state) {
    const std::size_t before = published.count;
    server.Feed((round++ & 1) == 0 ? typed : erased);
    if (published.count == before) throw std::runtime_error("no diagnostics were published");
  }
}

// Opens the file at `path` in a server that only checks, then types one
// character into it and takes it out again, turn about, once per iteration,
// from the frame read to the publishDiagnostics written. peak_bytes is the
// most memory the server held beyond what the process held before the file
// was opened: the open, its check and every keystroke's; peak_heap_bytes the
// same of the heap alone.
void RunChanges(benchmark::State& state, const std::filesystem::path& path) {
  const std::string uri = lsp::UriOfPath(path.string());
  Published published;
  lsp::ServerOptions options;
  options.explore = false;
  const std::string opened = OpenFrame(uri, FileBytes(path));
  PeakMemory::Reset();
  HeapCounter::ResetPeak();
  {
    lsp::Server server(published.Sink(), options);
    server.Feed(Frame({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", {}}}}}));
    server.Feed(opened);
    Keystrokes(state, server, uri, published);
  }
  state.counters["peak_bytes"] = static_cast<double>(PeakMemory::MostOf(path.string(), PeakMemory::SinceReset()));
  state.counters["peak_heap_bytes"] = static_cast<double>(HeapCounter::PeakSinceReset());
  state.counters["publish_bytes"] = benchmark::Counter(published.per_publish());
}

// One character typed into, then taken out of, the engine benchmark's table
// of range(0) records (second argument 0), or one with a fault in every
// entry (2), in an editor, through the server's whole path: the frame read,
// the edit encoded into the CP932 text, the static checks of the unsaved
// text, and the findings framed as publishDiagnostics. Compare with
// BM_CheckTool/N/K, velmora-check --no-explore on the same bytes.
void BM_LspChange(benchmark::State& state) {
  constexpr TableKind kKinds[] = {TableKind::kWritten, TableKind::kManyFindings, TableKind::kFlood};
  const GeneratedStory& story = StoryOf(static_cast<std::size_t>(state.range(0)), kKinds[state.range(1)]);
  RunChanges(state, story.move_table);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * story.bytes));
}

// The same keystroke in a detail text of a story whose move table of
// range(0) records, a fault in every entry, is not open: what it costs must
// not grow with the table.
void BM_LspDetailChange(benchmark::State& state) {
  const GeneratedStory& story = StoryOf(static_cast<std::size_t>(state.range(0)), TableKind::kFlood);
  RunChanges(state, story.root / "text/detail_m/dm_000.txt");
}

// One character typed into, then taken out of, the far-linked book's table
// of range(0) sections, once the server's exploration of it has finished:
// each keystroke publishes what playing found, placed in the unsaved text,
// beside the static checks of that text. explore_seconds is how long the
// exploration took, from the open to its findings published.
void BM_LspChangeExplored(benchmark::State& state) {
  const GeneratedStory& story = StoryOf(static_cast<std::size_t>(state.range(0)), TableKind::kFarBook);
  const std::string uri = lsp::UriOfPath(story.move_table.string());
  Published published;
  std::mutex mutex;
  std::condition_variable woken;
  bool explored = false;
  {
    lsp::Server server(published.Sink(), lsp::ServerOptions{}, [&] {
      const std::lock_guard lock(mutex);
      explored = true;
      woken.notify_all();
    });
    server.Feed(Frame({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", {}}}}}));
    const auto began = std::chrono::steady_clock::now();
    server.Feed(OpenFrame(uri, FileBytes(story.move_table)));
    server.RunDue(lsp::Server::Clock::now() + std::chrono::hours(1));
    {
      std::unique_lock lock(mutex);
      woken.wait(lock, [&] { return explored; });
    }
    server.TakeOutcomes();
    state.counters["explore_seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    published = Published();
    Keystrokes(state, server, uri, published);
  }
  state.counters["publish_bytes"] = benchmark::Counter(published.per_publish());
}

BENCHMARK(BM_LspChange)->Args({10000, 0})->Args({5000, 0})->Args({100000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LspDetailChange)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LspChangeExplored)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::bench
