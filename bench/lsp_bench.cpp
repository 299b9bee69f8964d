#include "generated_story.h"

#include "display/display_text.h"
#include "tools/lsp/server.h"
#include "tools/lsp/story_files.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace velmora::bench {
namespace {

std::string Frame(const nlohmann::json& message) {
  const std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One character typed into, then taken out of, the engine benchmark's table
// of range(0) records in an editor, through the server's whole path: the
// frame read, the edit encoded into the CP932 text, the static checks of the
// unsaved text, and the findings framed as publishDiagnostics. Compare with
// BM_CheckTool/N/0, velmora-check --no-explore on the same bytes.
void BM_LspChange(benchmark::State& state) {
  const GeneratedStory& story = StoryOf(static_cast<std::size_t>(state.range(0)));
  std::ifstream in(story.move_table, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string uri = lsp::UriOfPath(story.move_table.string());
  std::size_t published = 0;
  std::size_t published_bytes = 0;
  lsp::ServerOptions options;
  options.explore = false;
  lsp::Server server(
      [&](std::string_view frame) {
        if (frame.find("publishDiagnostics") != std::string_view::npos) {
          ++published;
          published_bytes += frame.size();
        }
        return true;
      },
      options);
  server.Feed(Frame({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", {}}}}}));
  server.Feed(
      Frame({{"jsonrpc", "2.0"},
             {"method", "textDocument/didOpen"},
             {"params",
              {{"textDocument",
                {{"uri", uri}, {"languageId", "velmora"}, {"version", 1}, {"text", DisplayText(bytes.str())}}}}}}));
  const auto change = [&](int version, bool insert) {
    const nlohmann::json range = {{"start", {{"line", 0}, {"character", 3}}},
                                  {"end", {{"line", 0}, {"character", insert ? 3 : 4}}}};
    return Frame({{"jsonrpc", "2.0"},
                  {"method", "textDocument/didChange"},
                  {"params",
                   {{"textDocument", {{"uri", uri}, {"version", version}}},
                    {"contentChanges", nlohmann::json::array({{{"range", range}, {"text", insert ? "x" : ""}}})}}}});
  };
  const std::string typed = change(2, true);
  const std::string erased = change(3, false);
  int round = 0;
  for (auto _ : state) {
    const std::size_t before = published;
    server.Feed((round++ & 1) == 0 ? typed : erased);
    if (published == before) throw std::runtime_error("no diagnostics were published");
  }
  state.counters["publish_bytes"] =
      benchmark::Counter(static_cast<double>(published_bytes) / static_cast<double>(published));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * story.bytes));
}

BENCHMARK(BM_LspChange)->Arg(10000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::bench
