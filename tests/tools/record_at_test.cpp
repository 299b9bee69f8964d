// The move an editor's map follows the cursor to, asked of the real velmora-lsp over its pipes.
#include "lsp_client.h"

#include "support/temp_story.h"
#include "tools/lsp/story_files.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::testing {
namespace {

using Json = nlohmann::json;

TEST(RecordAt, NamesTheMoveTheMapShowsForTheCursorsRecord) {
  TempStory story;
  // 001 twice: the reader shows the last. Line 3 holds an LF without CR, so editor lines 2
  // and 3 are table line 3.
  const std::string table =
      "000,,000,,Go,001,none,001,mend\r\n001,,001,,Back,000,none,000,mend\r\n002,,001,,A\nB,000,none,000,mend\r\n"
      "001,,002,,Back,000,none,000,mend\r\n";
  story.WriteMoves(table);
  story.WriteDetail("001", "x\r\n");
  std::filesystem::create_directories(story.root() / "run");
  const std::string uri = lsp::UriOfPath((story.root() / "text/move/mo_000.txt").string());
  const std::string detail = lsp::UriOfPath((story.root() / "text/detail_m/dm_002.txt").string());
  LspClient client({VELMORA_LSP});
  client.ReplyTo(client.Request("initialize", {{"processId", nullptr}, {"capabilities", Json::object()}}));
  client.Notify("initialized", Json::object());
  for (const auto& [at, text] : {std::pair{uri, table}, {detail, std::string("y\r\n")}}) {
    client.Notify("textDocument/didOpen", {{"textDocument", {{"uri", at}, {"languageId", "velmora"}, {"version", 1}, {"text", text}}}});
  }
  const auto ask = [&](const std::string& at, int line) {
    return client.ReplyTo(client.Request("workspace/executeCommand",
                                         {{"command", "velmora.recordAt"}, {"arguments", {{{"uri", at}, {"line", line}}}}}));
  };
  const struct {
    std::string uri;
    int line;
    Json move, map_line;
  } cases[] = {
      {uri, 0, "000", 1}, {uri, 1, "001", 4},         {uri, 2, "002", 3}, {uri, 3, "002", 3},
      {uri, 4, "001", 4}, {uri, 9, nullptr, nullptr},
      {detail, 0, "001", 4},  // dm_002's text is shown by the last record, 001's
  };
  for (const auto& c : cases) {
    const Json reply = ask(c.uri, c.line);
    ASSERT_TRUE(reply.contains("result")) << reply;
    EXPECT_EQ(reply["result"]["move"], c.move) << c.uri << ':' << c.line;
    EXPECT_EQ(reply["result"]["line"], c.map_line) << c.uri << ':' << c.line;
    EXPECT_EQ(reply["result"]["folder"], (story.root() / "run").string());
  }
  client.ReplyTo(client.Request("shutdown", nullptr));
  client.Notify("exit", nullptr);
  EXPECT_EQ(client.Wait(), 0);
}

}  // namespace
}  // namespace velmora::testing
