// The play pane's command driven over velmora-lsp's pipes, as an editor drives it: a
// playthrough kept by the server, played again after every change of the unsaved text.
#include "lsp_client.h"
#include "tool_run.h"

#include "display/editor_text.h"
#include "support/temp_story.h"
#include "tools/lsp/story_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using Json = nlohmann::json;

// The key opens the door: 000 → 001 (the key, event 001) → 002 → 004 behind the door.
const std::vector<std::string> kTable = {
    "000,,000,,木箱を開ける,001,none,001,北へ,002,none,002,mend",
    "001,,001,,鍵を拾う,002,001e,002,戻る,000,none,000,mend",
    "002,,002,,扉を開ける,003,001,004,mend",
    "003,,003,,戻る,000,none,000,mend",
    "004,,004,,mend",
};

std::string Text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The table with line `n` (from 0) made `line`.
std::string With(std::size_t n, const std::string& line) {
  std::vector<std::string> lines = kTable;
  lines[n] = line;
  return Text(lines);
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class PlayPaneSession : public ::testing::Test {
 protected:
  void SetUp() override {
    story_.WriteMoves(EncodeCp932(Text(kTable)).bytes);
    for (const char* id : {"000", "001", "002", "003", "004"}) {
      story_.WriteDetail(id, EncodeCp932(std::string("頁") + id + "\r\n").bytes);
    }
    uri_ = lsp::UriOfPath((story_.root() / "text/move/mo_000.txt").string());
    client_ = std::make_unique<LspClient>(std::vector<std::string>{VELMORA_LSP});
    client_->ReplyTo(client_->Request("initialize", {{"processId", nullptr}, {"capabilities", Json::object()}}));
    client_->Notify("initialized", Json::object());
    client_->Notify("textDocument/didOpen",
                    {{"textDocument", {{"uri", uri_}, {"languageId", "velmora"}, {"version", 1}, {"text", Text(kTable)}}}});
    ASSERT_TRUE(client_->DiagnosticsFor(uri_));
  }

  void TearDown() override {
    client_->ReplyTo(client_->Request("shutdown", nullptr));
    client_->Notify("exit", nullptr);
    EXPECT_EQ(client_->Wait(), 0);
  }

  // The pane's command; the reply whole, a result or an error.
  Json Pane(Json argument) {
    argument["uri"] = argument.value("uri", uri_);
    return client_->ReplyTo(client_->Request(
        "workspace/executeCommand", {{"command", "velmora.playthrough"}, {"arguments", Json::array({argument})}}));
  }
  Json Result(Json argument) {
    const Json reply = Pane(std::move(argument));
    EXPECT_TRUE(reply.contains("result")) << reply;
    return reply.value("result", Json());
  }

  // The command refused, saying `error`.
  void ExpectRefused(const Json& argument, const std::string& error) {
    const Json reply = Pane(argument);
    ASSERT_TRUE(reply.contains("error")) << argument << reply;
    EXPECT_NE(reply["error"]["message"].get<std::string>().find(error), std::string::npos) << reply;
  }

  // Types the whole table anew and returns the pane the server sends after it.
  std::optional<Json> Edit(const std::string& text) {
    client_->Notify("textDocument/didChange", {{"textDocument", {{"uri", uri_}, {"version", ++version_}}},
                                               {"contentChanges", Json::array({{{"text", text}}})}});
    const auto sent = client_->WaitFor([](const Json& m) { return m.value("method", "") == "velmora/playthrough"; });
    if (!sent) return std::nullopt;
    return (*sent)["params"];
  }

  // The key's way, played from start-up in the pane: 木箱を開ける, 鍵を拾う, 扉を開ける.
  Json PlayTheKeysWay() {
    Result({{"action", "open"}});
    for (int k = 0; k < 2; ++k) Result({{"action", "choose"}, {"entry", 1}});
    return Result({{"action", "choose"}, {"entry", 1}});
  }

  static std::vector<std::string> Moves(const Json& pane) {
    std::vector<std::string> moves;
    for (const Json& step : pane["steps"]) moves.push_back(step["move"].is_string() ? step["move"].get<std::string>() : "-");
    return moves;
  }

  TempStory story_;
  std::string uri_;
  std::unique_ptr<LspClient> client_;
  int version_ = 1;
};

TEST_F(PlayPaneSession, ChoicesMadeInThePaneArePlayedThroughTheReader) {
  const Json opened = Result({{"action", "open"}});
  EXPECT_EQ(opened["uri"], uri_);
  EXPECT_EQ(Moves(opened), (std::vector<std::string>{"000"}));
  EXPECT_EQ(opened["screen"]["text"], "頁000\r\n");
  const Json pane = PlayTheKeysWay();
  EXPECT_EQ(Moves(pane), (std::vector<std::string>{"000", "001", "002", "004"}));
  EXPECT_EQ(pane["steps"][2]["picked"], "鍵を拾う");
  // The door's alternate, since the key's event has ended.
  EXPECT_EQ(pane["steps"][3]["target"], "004");
  EXPECT_EQ(pane["screen"]["events"], Json::array({"001"}));
  EXPECT_TRUE(pane["divergence"].is_null());
  // The pane's text: a line a step from step_line on, the screen's entries from entry_line on.
  std::vector<std::string> lines;
  std::istringstream shown(pane["shown"].get<std::string>());
  for (std::string line; std::getline(shown, line);) lines.push_back(line);
  const std::size_t step_line = pane["step_line"];
  ASSERT_GT(lines.size(), step_line + 3);
  EXPECT_EQ(lines[step_line], "  0. start-up → 000");
  EXPECT_EQ(lines[step_line + 2], "  2. 1 鍵を拾う → 002");
  EXPECT_TRUE(pane["entry_line"].is_null());  // 004 is an ending

  // Back one choice: 002's screen, whose one entry is at entry_line.
  const Json back = Result({{"action", "back"}});
  EXPECT_EQ(Moves(back), (std::vector<std::string>{"000", "001", "002"}));
  lines.clear();
  std::istringstream back_shown(back["shown"].get<std::string>());
  for (std::string line; std::getline(back_shown, line);) lines.push_back(line);
  EXPECT_EQ(lines.at(back["entry_line"].get<std::size_t>()), "1. 扉を開ける → 004, its alternate: event 001 has ended (line 5)");
  // Another way from the first screen drops what followed it.
  const Json branched = Result({{"action", "choose"}, {"step", 0}, {"entry", 2}});
  EXPECT_EQ(Moves(branched), (std::vector<std::string>{"000", "002"}));
  EXPECT_EQ(branched["screen"]["entries"][0]["move"], "003");

  const struct {
    Json argument;
    const char* error;
  } refused[] = {
      {{{"action", "choose"}, {"entry", 5}}, "'5' names no item of the list (1 to 1)"},
      {{{"action", "choose"}, {"step", 4}, {"entry", 1}}, "the playthrough has 1 choices, not 4"},
      {{{"action", "jump"}}, "no action 'jump'"},
      {{{"action", "open"}, {"move", "009"}}, "no record of the move table has it"},
      {{{"action", "open"}, {"move", "001"}, {"events", {"001", " 01"}}}, "are both event 1"},
      {{{"action", "save"}, {"path", "relative/name"}}, "is an absolute path"},
  };
  for (const auto& r : refused) ExpectRefused(r.argument, r.error);
  // A refused choice changed nothing.
  EXPECT_EQ(Moves(Result({{"action", "show"}})), (std::vector<std::string>{"000", "002"}));
}

// An edit that leaves the way alone keeps it, while what the pane shows follows the text.
TEST_F(PlayPaneSession, APlaythroughSurvivesAnEditThatDoesNotTouchIt) {
  PlayTheKeysWay();
  // 003 is off the way; the ending gets an entry, which the screen it ends on shows.
  std::vector<std::string> lines = kTable;
  lines[3] = "003,,003,,走って戻る,000,none,000,mend";
  lines[4] = "004,,004,,最初から,000,none,000,mend";
  lines.push_back("005,,004,,mend");
  const auto pane = Edit(Text(lines));
  ASSERT_TRUE(pane);
  EXPECT_TRUE((*pane)["divergence"].is_null()) << *pane;
  EXPECT_EQ(Moves(*pane), (std::vector<std::string>{"000", "001", "002", "004"}));
  EXPECT_EQ((*pane)["screen"]["entries"][0]["name"], "最初から");
  // A page's text on the way is what is read there, not a way.
  story_.WriteDetail("001", EncodeCp932("鍵が光る。\r\n").bytes);
  const std::string detail_uri = lsp::UriOfPath((story_.root() / "text/detail_m/dm_001.txt").string());
  client_->Notify("textDocument/didOpen", {{"textDocument", {{"uri", detail_uri}, {"languageId", "velmora"},
                                                             {"version", 1}, {"text", "鍵が光る。\r\n"}}}});
  client_->Notify("textDocument/didChange", {{"textDocument", {{"uri", detail_uri}, {"version", 2}}},
                                             {"contentChanges", Json::array({{{"text", "鍵が消えた。\r\n"}}})}});
  const Json shown = Result({{"action", "back"}, {"step", 1}});
  EXPECT_EQ(shown["screen"]["text"], "鍵が消えた。\r\n");
  EXPECT_TRUE(shown["divergence"].is_null());
}

// An edit that changes the way is told at the first choice it changes, in the words of the
// change, and mended the edit undone.
TEST_F(PlayPaneSession, AnEditThatChangesTheWayIsToldAtItsFirstChoice) {
  PlayTheKeysWay();
  const struct {
    const char* what;
    std::string table;
    int step;
    std::string text;
  } edits[] = {
      {"retarget", With(1, "001,,001,,鍵を拾う,003,001e,003,戻る,000,none,000,mend"), 2,
       "choice 2 ('鍵を拾う') now leads to 003, it led to 002"},
      {"an entry before", With(0, "000,,000,,北へ,002,none,002,木箱を開ける,001,none,001,mend"), 1,
       "choice 1 (1) now takes '北へ' to 002; it took '木箱を開ける' to 001"},
      {"no entry left", With(2, "002,,002,,mend"), 3,
       "choice 3 (1) names no item now: '1' names no item of the list (the list is empty); it took '扉を開ける' to 004"},
      {"no event", With(1, "001,,001,,鍵を拾う,002,none,002,戻る,000,none,000,mend"), 2,
       "choice 2 ('鍵を拾う') now leaves no event ended at 002, it left event 001 ended"},
      {"full event", With(1, "001,,001,,鍵を拾う,002,011e,002,戻る,000,none,000,mend"), 2,
       "choice 2 ('鍵を拾う') now shows the message 'full event!!' on the way to 002, it showed no box"},
      {"no record", With(0, "000,,000,,木箱を開ける,009,none,009,北へ,002,none,002,mend"), 1,
       "choice 1 ('木箱を開ける') now leads to 009, which no record has, so the reader stays at 000, it led to 001"},
      {"no start", With(0, "0000,,000,,木箱を開ける,001,none,001,mend"), 0, "start-up now shows no move, it showed 000"},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.what);
    const auto changed = Edit(e.table);
    ASSERT_TRUE(changed);
    ASSERT_TRUE((*changed)["divergence"].is_object()) << *changed;
    EXPECT_EQ((*changed)["divergence"]["step"], e.step);
    EXPECT_EQ((*changed)["divergence"]["text"], e.text);
    EXPECT_TRUE((*changed)["steps"][e.step]["differs"]);
    EXPECT_NE((*changed)["shown"].get<std::string>().find("! " + e.text), std::string::npos);
    const auto mended = Edit(Text(kTable));
    ASSERT_TRUE(mended);
    EXPECT_TRUE((*mended)["divergence"].is_null()) << *mended;
  }
  // Agreeing on the new way makes it the one later edits are held to.
  ASSERT_TRUE(Edit(edits[0].table));
  EXPECT_TRUE(Result({{"action", "agree"}})["divergence"].is_null());
  const auto undone = Edit(Text(kTable));
  ASSERT_TRUE(undone);
  EXPECT_EQ((*undone)["divergence"]["text"], "choice 2 ('鍵を拾う') now leads to 002, it led to 003");
}

// Saved, the pane's playthrough is velmora-play's: --expect replays it, and a recording loads.
TEST_F(PlayPaneSession, APlaythroughIsSavedAndLoadedAsVelmoraPlaysFiles) {
  const std::filesystem::path saved = story_.root() / "playthroughs";
  std::filesystem::create_directories(saved);
  PlayTheKeysWay();
  const Json pane = Result({{"action", "save"}, {"path", (saved / "key.choices").string()}});
  EXPECT_EQ(pane["saved"], (saved / "key").string());
  const std::string choices = ReadAll(saved / "key.choices");
  EXPECT_NE(choices.find("\n1  # 木箱を開ける\n1  # 鍵を拾う\n1  # 扉を開ける\n"), std::string::npos) << choices;
  const ToolRun replayed = RunTool(std::string(VELMORA_PLAY) + " -C " + Quote(story_.work()) + " --strict --expect " + Quote(saved));
  EXPECT_EQ(replayed.exit_code, 0) << replayed.out << replayed.err;
  EXPECT_EQ(replayed.out, "1 passed, 0 failed\n");

  // From a record, with its event ended: the start goes into the saved files too.
  EXPECT_EQ(Result({{"action", "open"}, {"line", 2}, {"events", {"001"}}})["steps"][0]["move"], "002");
  Result({{"action", "choose"}, {"entry", 1}});
  Result({{"action", "save"}, {"path", (saved / "door").string()}});
  EXPECT_NE(ReadAll(saved / "door.choices").find("--from 002 --events 001"), std::string::npos);
  EXPECT_EQ(RunTool(std::string(VELMORA_PLAY) + " -C " + Quote(story_.work()) + " --expect " + Quote(saved)).out,
            "2 passed, 0 failed\n");

  // What velmora-play --record saved loads, agreeing on the way its transcript went.
  const ToolRun recorded = RunTool(std::string(VELMORA_PLAY) + " -C " + Quote(story_.work()) + " --record " +
                                   Quote(saved / "north"), "2\n1\n");
  ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
  const Json loaded = Result({{"action", "load"}, {"path", (saved / "north.jsonl").string()}});
  EXPECT_EQ(Moves(loaded), (std::vector<std::string>{"000", "002", "003"}));
  EXPECT_TRUE(loaded["divergence"].is_null()) << loaded;
  const auto changed = Edit(With(0, "000,,000,,木箱を開ける,001,none,001,北へ,001,none,001,mend"));
  ASSERT_TRUE(changed);
  EXPECT_EQ((*changed)["divergence"]["text"], "choice 1 ('北へ') now leads to 001, it led to 002");

  const struct {
    Json argument;
    const char* error;
  } refused[] = {
      {{{"action", "save"}, {"path", (story_.root() / "text/key").string()}}, "cannot write"},
      {{{"action", "save"}, {"path", (story_.root() / "text/move/mo_000").string()}}, "cannot write"},
      {{{"action", "load"}, {"path", (saved / "none").string()}}, "none.choices"},
  };
  for (const auto& r : refused) ExpectRefused(r.argument, r.error);
  EXPECT_FALSE(std::filesystem::exists(story_.root() / "text/key.choices"));
}

}  // namespace
}  // namespace velmora::testing
