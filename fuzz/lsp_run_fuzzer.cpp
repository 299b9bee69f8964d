// The language server (the Server that velmora-lsp's main runs on its pipes)
// on a story laid out on disk, driven as an editor drives it: the table and
// the detail texts opened, every question asked of their first lines, play
// from here, an edit, a save, shutdown and exit. Whatever the files hold,
// each message it writes is a framed JSON-RPC 2.0 object, every request is
// answered, and it ends as asked.
#include "tools/lsp/server.h"

#include "disk_story_input.h"
#include "support/editor_session.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::fuzz::LayOut(data, size);
  const velmora::testing::EditorSession session = velmora::testing::EditorSessionOver(velmora::fuzz::StoryRoot().root());
  std::set<int> answered;
  velmora::lsp::ServerOptions options;
  // The exploration runs on a thread of its own, and has fuzzers of its own.
  options.explore = false;
  velmora::lsp::Server server(
      [&](std::string_view frame) {
        const std::size_t end = frame.find("\r\n\r\n");
        VELMORA_FUZZ_CHECK(frame.starts_with("Content-Length: ") && end != std::string_view::npos);
        const auto message = nlohmann::json::parse(frame.substr(end + 4), nullptr, false);
        VELMORA_FUZZ_CHECK(message.is_object() && message["jsonrpc"] == "2.0");
        if (message.contains("id") && message["id"].is_number_integer()) answered.insert(message["id"].get<int>());
        return true;
      },
      options);
  for (const auto& [body, id] : session.messages) {
    VELMORA_FUZZ_CHECK(!server.done());
    server.Feed("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    VELMORA_FUZZ_CHECK(id == 0 || answered.count(id) == 1);
  }
  VELMORA_FUZZ_CHECK(server.done() && server.exit_status() == 0);
  return 0;
}
