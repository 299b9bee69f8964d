// The real velmora-lsp driven by a small client over its pipes, as an editor drives it.
#include "lsp_client.h"
#include "tool_run.h"

#include "display/display_text.h"
#include "display/editor_text.h"
#include "support/temp_story.h"
#include "tools/lsp/story_diagnostics.h"
#include "tools/lsp/story_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace velmora::testing {
namespace {

using Json = nlohmann::json;

// A story with mistakes planted in it, written in UTF-8 here and stored as CP932.
const std::vector<std::string> kLines = {
    "000,,000,,Go north,001,none,001,Side room,002,none,002,mend",
    "001,,001,,Back,000,none,000,Open the door,003,004x,004,mend",  // no record has 004, nor records 004
    "002,,002,,Wait,002,none,002,Shout,000,abce,000",               // no "mend"; 'abc' is no number
    "003,,003,,mend",                                               // dm_003.txt is missing
    "001,,001,,北へ,000,001e,002,mend",                             // 001 again: the one the reader shows
};

std::string Cp932(const std::string& utf8) { return EncodeCp932(utf8).bytes; }

std::string Framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// `text` with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string TableText() {
  std::string text;
  for (const std::string& line : kLines) text += line + "\r\n";
  return text;
}

class LspSession : public ::testing::Test {
 protected:
  void SetUp() override {
    story_.WriteMoves(Cp932(TableText()));
    story_.WriteDetail("000", Cp932("広間だ。\r\n二行目\r\n"));
    story_.WriteDetail("001", Cp932("北の部屋。\r\n"));
    story_.WriteDetail("002", "Side\r\n");
    std::filesystem::create_directories(story_.root() / "run");
    uri_ = lsp::UriOfPath((story_.root() / "text/move/mo_000.txt").string());
  }

  // Starts the server and initializes it, offering `encodings`.
  void Start(const Json& encodings = Json::array(), const Json& options = Json::object()) {
    client_ = std::make_unique<LspClient>(std::vector<std::string>{VELMORA_LSP});
    const int id = client_->Request("initialize", {{"processId", nullptr},
                                                   {"rootUri", nullptr},
                                                   {"capabilities", {{"general", {{"positionEncodings", encodings}}}}},
                                                   {"initializationOptions", options}});
    init_ = client_->ReplyTo(id);
    client_->Notify("initialized", Json::object());
  }

  Json Open(const std::string& text, const std::string& uri = {}) {
    client_->Notify("textDocument/didOpen",
                    {{"textDocument",
                      {{"uri", uri.empty() ? uri_ : uri}, {"languageId", "velmora"}, {"version", 1}, {"text", text}}}});
    const auto found = client_->DiagnosticsFor(uri.empty() ? uri_ : uri);
    return found ? *found : Json();
  }

  Json Ask(const std::string& method, std::uint32_t line, std::uint32_t character, Json extra = Json::object()) {
    Json params = {{"textDocument", {{"uri", uri_}}}, {"position", {{"line", line}, {"character", character}}}};
    params.update(extra);
    return client_->ReplyTo(client_->Request(method, params));
  }

  // The diagnostics with `code`, as (line, start character, end character).
  static std::vector<std::vector<int>> Places(const Json& diagnostics, const std::string& code) {
    std::vector<std::vector<int>> places;
    for (const Json& d : diagnostics) {
      if (d["code"] == code) {
        places.push_back({d["range"]["start"]["line"].get<int>(), d["range"]["start"]["character"].get<int>(),
                          d["range"]["end"]["character"].get<int>()});
      }
    }
    return places;
  }

  int ShutDown() {
    EXPECT_TRUE(client_->ReplyTo(client_->Request("shutdown", nullptr)).contains("result"));
    client_->Notify("exit", nullptr);
    return client_->Wait();
  }

  TempStory story_;
  std::string uri_;
  std::unique_ptr<LspClient> client_;
  Json init_;
};

TEST_F(LspSession, ChecksTheUnsavedTextAndAnswersOnIt) {
  Start(Json::array({"utf-16"}));
  const Json& caps = init_["result"]["capabilities"];
  EXPECT_EQ(caps["positionEncoding"], "utf-16");
  EXPECT_EQ(caps["textDocumentSync"]["change"], 2);

  const Json found = Open(TableText());
  // No entry records event 004, so the alternate no record has is never taken: it follows from that.
  EXPECT_EQ(Places(found, "never-recorded"), (std::vector<std::vector<int>>{{1, 46, 50}}));
  EXPECT_TRUE(Places(found, "no-record").empty());
  EXPECT_EQ(Places(found, "bad-event-code"), (std::vector<std::vector<int>>{{2, 38, 42}}));
  EXPECT_EQ(Places(found, "missing-mend"), (std::vector<std::vector<int>>{{2, 46, 46}}));
  EXPECT_EQ(Places(found, "missing-detail"), (std::vector<std::vector<int>>{{3, 5, 8}}));

  // The author types the missing "mend": the finding goes at once, before any save.
  client_->Notify(
      "textDocument/didChange",
      {{"textDocument", {{"uri", uri_}, {"version", 2}}},
       {"contentChanges",
        Json::array(
            {{{"range", {{"start", {{"line", 2}, {"character", 46}}}, {"end", {{"line", 2}, {"character", 46}}}}},
              {"text", ",mend"}}})}});
  const auto changed = client_->DiagnosticsFor(uri_, 2);
  ASSERT_TRUE(changed);
  EXPECT_TRUE(Places(*changed, "missing-mend").empty());
  EXPECT_EQ(Places(*changed, "bad-event-code").size(), 1u);

  // Go to definition: a target goes to the last record of its id, a detail id to its file.
  const Json target = Ask("textDocument/definition", 0, 20);
  EXPECT_EQ(target["result"]["uri"], uri_);
  EXPECT_EQ(target["result"]["range"]["start"]["line"], 4);
  const Json detail = Ask("textDocument/definition", 0, 6);
  EXPECT_EQ(detail["result"]["uri"], lsp::UriOfPath((story_.root() / "text/detail_m/dm_000.txt").string()));
  EXPECT_TRUE(Ask("textDocument/definition", 1, 52)["result"].is_null());  // no record has 004

  // References of 000: every entry that leads there, and with the declaration its record.
  const Json refs = Ask("textDocument/references", 0, 1, {{"context", {{"includeDeclaration", true}}}});
  std::vector<int> lines;
  for (const Json& r : refs["result"]) lines.push_back(r["range"]["start"]["line"]);
  // Shout's alternate is 000 too, behind an event code that is not "none".
  EXPECT_EQ(lines, (std::vector<int>{0, 1, 2, 2, 4}));

  // Hover: an id shows its detail text decoded; an event code its number, flag and uses.
  const std::string id_hover = Ask("textDocument/hover", 2, 0)["result"]["contents"]["value"];
  EXPECT_NE(id_hover.find("Side"), std::string::npos) << id_hover;
  const std::string north = Ask("textDocument/hover", 0, 20)["result"]["contents"]["value"];
  EXPECT_NE(north.find("北の部屋。"), std::string::npos) << north;
  EXPECT_NE(north.find("line 5 (the last of its 2 records"), std::string::npos) << north;
  const std::string event = Ask("textDocument/hover", 4, 19)["result"]["contents"]["value"];
  EXPECT_NE(event.find("event number 1: taking the entry records it as ended"), std::string::npos) << event;
  EXPECT_NE(event.find("recorded at: line 5 entry 1"), std::string::npos) << event;
  const std::string bad = Ask("textDocument/hover", 2, 39)["result"]["contents"]["value"];
  EXPECT_NE(bad.find("は整数ではありません"), std::string::npos) << bad;

  // Completion: move ids in a target, detail ids in field 3, codes in an event field, "mend" in a name.
  const auto labels = [&](std::uint32_t line, std::uint32_t character) {
    std::vector<std::string> got;
    const Json reply = Ask("textDocument/completion", line, character);
    for (const Json& item : reply["result"]["items"]) {
      got.push_back(item["label"]);
    }
    return got;
  };
  EXPECT_EQ(labels(0, 19), (std::vector<std::string>{"000", "001", "002", "003"}));
  EXPECT_EQ(labels(0, 22), (std::vector<std::string>{"001"}));  // after "001"
  EXPECT_EQ(labels(3, 5), (std::vector<std::string>{"000", "001", "002", "003"}));
  const std::vector<std::string> codes = labels(0, 23);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), "none");
  EXPECT_NE(std::find(codes.begin(), codes.end(), "001e"), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), "002e"), codes.end());  // a free event
  EXPECT_EQ(labels(3, 10), (std::vector<std::string>{"mend"}));

  // One symbol per record: its id and its detail text's first line; the superseded one marked.
  const Json symbols =
      client_->ReplyTo(client_->Request("textDocument/documentSymbol", {{"textDocument", {{"uri", uri_}}}}));
  ASSERT_EQ(symbols["result"].size(), 5u);
  EXPECT_EQ(symbols["result"][0]["name"], "000");
  EXPECT_EQ(symbols["result"][0]["detail"], "広間だ。");
  EXPECT_EQ(symbols["result"][1]["tags"], Json::array({1}));
  EXPECT_FALSE(symbols["result"][4].contains("tags"));

  EXPECT_EQ(ShutDown(), 0);
}

TEST_F(LspSession, QuickFixAddsTheMissingMend) {
  Start();
  Open(TableText());
  const Json actions = client_->ReplyTo(client_->Request(
      "textDocument/codeAction",
      {{"textDocument", {{"uri", uri_}}},
       {"range", {{"start", {{"line", 2}, {"character", 0}}}, {"end", {{"line", 2}, {"character", 0}}}}},
       {"context", {{"diagnostics", Json::array()}}}}));
  ASSERT_EQ(actions["result"].size(), 1u);
  const Json& action = actions["result"][0];
  EXPECT_EQ(action["title"], "Add \"mend\" after entry 2");
  const Json& edit = action["edit"]["changes"][uri_][0];
  EXPECT_EQ(edit["newText"], ",mend");
  EXPECT_EQ(edit["range"]["start"], (Json{{"line", 2}, {"character", 46}}));
  EXPECT_EQ(action["diagnostics"][0]["code"], "missing-mend");
  EXPECT_EQ(ShutDown(), 0);
}

// What the checker says was meant, a slipped target or an event flag in the wrong case, is one
// edit away: the field replaced by it.
TEST_F(LspSession, QuickFixesPutWhatWasMeant) {
  Start();
  // The meant id holds a quote, which no message may cut short.
  const std::string line = "000,,000,,Go,O01,none,001,Mark,001,006E,001,Back,001,006x,002,Odd,it's,none,it's,mend";
  Open(line + "\r\n001,,001,,mend\r\n002,,001,,mend\r\nit'x,,001,,mend\r\n");
  const Json actions = client_->ReplyTo(client_->Request(
      "textDocument/codeAction",
      {{"textDocument", {{"uri", uri_}}},
       {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
       {"context", {{"diagnostics", Json::array()}}}}));
  std::vector<std::tuple<std::string, std::string, int, int>> got;
  for (const Json& action : actions["result"]) {
    const Json& edit = action["edit"]["changes"][uri_][0];
    got.emplace_back(action["title"], edit["newText"], edit["range"]["start"]["character"],
                     edit["range"]["end"]["character"]);
    // The fix names the diagnostic it resolves, as it was published.
    EXPECT_EQ(action["diagnostics"][0]["source"], "velmora") << action.dump();
  }
  const int o01 = static_cast<int>(line.find("O01"));
  const int flag = static_cast<int>(line.find("006E"));
  const int its = static_cast<int>(line.find("it's"));
  EXPECT_EQ(got,
            (std::vector<std::tuple<std::string, std::string, int, int>>{{"Change to '001'", "001", o01, o01 + 3},
                                                                         {"Change to '006e'", "006e", flag, flag + 4},
                                                                         {"Change to 'it'x'", "it'x", its, its + 4}}));
  EXPECT_EQ(ShutDown(), 0);
}

TEST_F(LspSession, CountsPositionsInTheNegotiatedUnitsAndSaysWhatCp932Lacks) {
  Start(Json::array({"utf-16", "utf-8"}));
  EXPECT_EQ(init_["result"]["capabilities"]["positionEncoding"], "utf-8");
  // 😀 has no CP932 form; the target after it is still found at its place in UTF-8 bytes.
  const std::string text = "000,,000,,\xF0\x9F\x98\x80北,009,none,009,mend\r\n";
  const Json found = Open(text);
  EXPECT_EQ(Places(found, "not-cp932"), (std::vector<std::vector<int>>{{0, 10, 14}}));
  EXPECT_EQ(Places(found, "no-record"), (std::vector<std::vector<int>>{{0, 18, 21}}));
  EXPECT_EQ(ShutDown(), 0);
}

TEST_F(LspSession, SaysThatATableWithLfEndsIsOneLine) {
  Start();
  const Json found = Open("000,,000,,mend\n001,,001,,mend\n");
  ASSERT_EQ(Places(found, "lf-line-ends").size(), 1u);
  EXPECT_EQ(Places(found, "lf-line-ends")[0], (std::vector<int>{0, 0, 14}));
  EXPECT_EQ(ShutDown(), 0);
}

TEST_F(LspSession, ChecksAnOpenDetailTextAsTheEditorHoldsIt) {
  Start();
  EXPECT_EQ(Places(Open(TableText()), "missing-detail").size(), 1u);
  // dm_003.txt is written in the editor before it is ever saved: the table's record now has it.
  const std::string detail = lsp::UriOfPath((story_.root() / "text/detail_m/dm_003.txt").string());
  const Json own = Open("扉の奥。\n\xF0\x9F\x98\x80\r\n", detail);
  EXPECT_EQ(Places(own, "lf-line-ends"), (std::vector<std::vector<int>>{{0, 0, 4}}));
  EXPECT_EQ(Places(own, "not-cp932"), (std::vector<std::vector<int>>{{1, 0, 2}}));
  // (An exploration of the text as opened may publish in between, with the old findings.)
  const auto table_with = [&](bool missing) {
    return client_->WaitFor([&](const Json& m) {
      return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri_ &&
             Places(m["params"]["diagnostics"], "missing-detail").empty() != missing;
    });
  };
  EXPECT_TRUE(table_with(false));
  const Json hover = Ask("textDocument/hover", 1, 43);  // the door's target, 003
  EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("扉の奥。"), std::string::npos) << hover;
  // Closed unsaved, it is missing again: in what is published after the close, not in an
  // exploration of the table as first opened that was published before.
  client_->seen.clear();
  client_->Notify("textDocument/didClose", {{"textDocument", {{"uri", detail}}}});
  EXPECT_TRUE(table_with(true));
  EXPECT_EQ(ShutDown(), 0);
}

// An LF without CR: the editor ends a line there and the reader reads on. No
// diagnostic, nor any place it names, lies past the buffer's last line, and
// what the LF merged into the line before follows from it.
TEST_F(LspSession, ALoneLfKeepsEveryPlaceInTheBuffer) {
  const std::string text =
      "000,,000,,Go,001,none,001,mend\r\n001,,001,,On,002,none,002,mend\n002,,001,,End,003,none,003,mend\r\n"
      "003,,001,,mend\n";
  story_.WriteMoves(text);
  Start();
  Open(text);
  // Playing it finds the choices that fail on the last line's ghosts, under the LF there.
  const auto explored = client_->WaitFor([&](const Json& m) {
    return m.value("method", "") == "textDocument/publishDiagnostics" &&
           m["params"]["diagnostics"].dump().find("[choice-error]") != std::string::npos;
  });
  ASSERT_TRUE(explored);
  const Json& found = (*explored)["params"]["diagnostics"];
  // The editor's lines, the empty one after the last line end not among them.
  std::vector<std::size_t> lengths;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find_first_of("\r\n", at);
    lengths.push_back((end == std::string::npos ? text.size() : end) - at);
    at = end == std::string::npos ? text.size() : end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  ASSERT_EQ(lengths.size(), 4u);
  const auto inside = [&](const Json& range) {
    for (const char* end : {"start", "end"}) {
      const auto line = range[end]["line"].get<std::size_t>();
      if (line >= lengths.size() || range[end]["character"].get<std::size_t>() > lengths[line]) return false;
    }
    return true;
  };
  for (const Json& d : found) {
    EXPECT_TRUE(inside(d["range"])) << d.dump();
    for (const Json& r : d.value("relatedInformation", Json::array()))
      EXPECT_TRUE(inside(r["location"]["range"])) << r.dump();
  }
  // The target's record is the one the LF merged into line 2: its finding goes under the LF's.
  EXPECT_TRUE(Places(found, "no-record").empty()) << found.dump();
  const auto lf = Places(found, "lf-line-ends");
  EXPECT_EQ(lf, (std::vector<std::vector<int>>{{1, 0, 30}, {3, 0, 14}})) << found.dump();
  EXPECT_EQ(ShutDown(), 0);
}

// A table on disk that reads forever (a link to one of the system's own
// files that says it is empty) is read as far as the engine's bound, under a
// bound on memory, and the server goes on.
TEST_F(LspSession, ATableThatReadsForeverStopsAtTheEnginesBound) {
  std::filesystem::remove(story_.root() / "text/move/mo_000.txt");
  std::filesystem::create_symlink("/proc/self/pagemap", story_.root() / "text/move/mo_000.txt");
  client_ = std::make_unique<LspClient>(
      std::vector<std::string>{"/bin/sh", "-c", MemoryBound(2'000'000) + "exec " + std::string(VELMORA_LSP)});
  client_->ReplyTo(client_->Request("initialize", {{"processId", nullptr},
                                                   {"rootUri", nullptr},
                                                   {"capabilities", Json::object()},
                                                   {"initializationOptions", Json::object()}}));
  client_->Notify("initialized", Json::object());
  const std::string detail = lsp::UriOfPath((story_.root() / "text/detail_m/dm_000.txt").string());
  const Json found = Open("広間だ。\r\n", detail);
  ASSERT_TRUE(found.is_array()) << found;
  EXPECT_EQ(ShutDown(), 0);
}

// A keystroke in a detail text checks that text alone. The table, not open,
// is read again when a file of the story is opened, closed or saved, and
// not at every keystroke: a change on disk shows at the save.
TEST_F(LspSession, AKeystrokeInADetailTextChecksThatTextAlone) {
  Start();
  const std::string detail = lsp::UriOfPath((story_.root() / "text/detail_m/dm_000.txt").string());
  EXPECT_TRUE(Places(Open("広間だ。\r\n二行目\r\n", detail), "lf-line-ends").empty());
  story_.WriteMoves(Cp932("abc,,000,,mend\r\n" + TableText()));
  const auto lf_text = [](const Json& diagnostics) {
    for (const Json& d : diagnostics) {
      if (d["code"] == "lf-line-ends") return d["message"].get<std::string>();
    }
    return std::string();
  };
  const Json range = {{"start", {{"line", 0}, {"character", 1}}}, {"end", {{"line", 0}, {"character", 1}}}};
  client_->Notify("textDocument/didChange", {{"textDocument", {{"uri", detail}, {"version", 2}}},
                                             {"contentChanges", Json::array({{{"range", range}, {"text", "\n"}}})}});
  const auto typed = client_->DiagnosticsFor(detail, 2);
  ASSERT_TRUE(typed);
  EXPECT_NE(lf_text(*typed).find("the text that move '000' shows"), std::string::npos) << *typed;
  client_->Notify("textDocument/didSave", {{"textDocument", {{"uri", detail}}}});
  EXPECT_TRUE(client_->WaitFor([&](const Json& m) {
    return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == detail &&
           lf_text(m["params"]["diagnostics"]).find("moves 'abc', '000' shows") != std::string::npos;
  }));
  EXPECT_EQ(ShutDown(), 0);
}

// The diagnostic with `code`, or null.
Json DiagnosticOf(const Json& diagnostics, const std::string& code) {
  for (const Json& d : diagnostics) {
    if (d["code"] == code) return d;
  }
  return nullptr;
}

// More causes than a file is shown: the errors come first, in the file's
// order, and one note counts the rest by severity, and what follows from
// them, as velmora-check counts them.
TEST_F(LspSession, ShowsAThousandCausesAFileErrorsFirstAndCountsTheRest) {
  // Three endings no entry leads to, then a chain of 1,002 moves, each with
  // an entry to a move no record has, which changes nothing when taken.
  std::string table = "000,,000,,On,001,none,001,Bad,zz,none,zz,mend\r\n";
  for (const char* ending : {"u1", "u2", "u3"}) table += std::string(ending) + ",,000,,mend\r\n";
  for (int n = 1; n <= 1001; ++n) {
    char line[96];
    std::snprintf(line, sizeof line, "%03d,,000,,On,%03d,none,%03d,Bad,zz,none,zz,mend\r\n", n, n + 1, n + 1);
    table += line;
  }
  table += "1002,,000,,mend\r\n";
  story_.WriteMoves(table);
  const Json summary =
      Json::parse(RunTool(std::string(VELMORA_CHECK) + " --json -C " + Quote(story_.root() / "run")).out)["summary"];
  EXPECT_EQ(summary["errors"], 1002);
  EXPECT_EQ(summary["warnings"], 3);
  EXPECT_EQ(summary["notes"], 1);
  EXPECT_EQ(summary["following"], 1002);

  Start();
  const Json checked = Open(table);
  ASSERT_EQ(checked.size(), lsp::kPublishedPerFile + 1);
  std::vector<int> lines;
  for (const Json& d : checked) {
    if (d["code"] == "no-record") lines.push_back(d["range"]["start"]["line"].get<int>());
  }
  ASSERT_EQ(lines.size(), lsp::kPublishedPerFile);
  EXPECT_EQ(lines.front(), 0);
  EXPECT_EQ(lines[1], 4);
  EXPECT_EQ(lines.back(), 1002);
  EXPECT_EQ(DiagnosticOf(checked, "more-findings")["message"],
            "only 1,000 of this file's 1,002 findings are shown here, errors first; the other 2 (2 errors) are not: "
            "velmora-check --verbose lists them all");
  const auto explored = client_->WaitFor([&](const Json& m) {
    return m.value("method", "") == "textDocument/publishDiagnostics" &&
           !DiagnosticOf(m["params"]["diagnostics"], "more-findings").is_null() &&
           m["params"]["diagnostics"][0]["message"].get<std::string>().find("follows from it") != std::string::npos;
  });
  ASSERT_TRUE(explored);
  const Json& found = (*explored)["params"]["diagnostics"];
  EXPECT_EQ(found.size(), lsp::kPublishedPerFile + 1);
  EXPECT_TRUE(DiagnosticOf(found, "ending-unreached").is_null());
  EXPECT_EQ(DiagnosticOf(found, "more-findings")["message"],
            "only 1,000 of this file's 1,006 findings are shown here, errors first; the other 6 (2 errors, 3 "
            "warnings, 1 note) and 2 findings that follow from them are not: velmora-check --verbose lists them all");
  EXPECT_EQ(ShutDown(), 0);
}

// A table with a fault in every entry, two million findings from 32 MB, is
// checked, explored and edited in an address space the server outgrew many
// times over when it built every finding it had for the editor.
TEST_F(LspSession, AFloodOfFindingsCostsMemoryInProportionToTheTable) {
  const std::string table = FloodTable(200'000);
  story_.WriteMoves(table);
  client_ = std::make_unique<LspClient>(
      std::vector<std::string>{"/bin/sh", "-c", MemoryBound(700'000) + "exec " + std::string(VELMORA_LSP)});
  client_->ReplyTo(client_->Request("initialize", {{"capabilities", Json::object()}}));
  client_->Notify("initialized", Json::object());
  constexpr std::chrono::seconds kLong{120};
  client_->Notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri_}, {"languageId", "velmora"}, {"version", 1}, {"text", table}}}});
  const auto checked = client_->DiagnosticsFor(uri_, 1, kLong);
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->size(), lsp::kPublishedPerFile + 1);
  EXPECT_EQ(DiagnosticOf(*checked, "more-findings")["message"],
            "only 1,000 of this file's 1,999,990 findings are shown here, errors first; the other 1,998,990 "
            "(1,998,990 errors) are not: velmora-check --verbose lists them all");
  // What playing finds comes after: the moves no reader reaches.
  const auto explored = client_->WaitFor(
      [&](const Json& m) {
        return m.value("method", "") == "textDocument/publishDiagnostics" &&
               DiagnosticOf(m["params"]["diagnostics"], "more-findings")["message"].dump().find("warnings") !=
                   std::string::npos;
      },
      kLong);
  ASSERT_TRUE(explored);
  EXPECT_LE((*explored)["params"]["diagnostics"].size(), lsp::kPublishedPerFile + 2);
  const Json range = {{"start", {{"line", 0}, {"character", 3}}}, {"end", {{"line", 0}, {"character", 3}}}};
  client_->Notify("textDocument/didChange", {{"textDocument", {{"uri", uri_}, {"version", 2}}},
                                             {"contentChanges", Json::array({{{"range", range}, {"text", "x"}}})}});
  const auto typed = client_->DiagnosticsFor(uri_, 2, kLong);
  ASSERT_TRUE(typed);
  EXPECT_FALSE(DiagnosticOf(*typed, "more-findings").is_null());
  EXPECT_LE(typed->size(), lsp::kPublishedPerFile + 2);
  EXPECT_EQ(ShutDown(), 0);
}

// An entry leads to its target whatever its name: one with no name (which
// the reader cannot take) and one whose name is a blank are references too,
// since renaming the move must change them.
TEST_F(LspSession, ReferencesCountEveryEntryThatLeadsThere) {
  Start();
  Open(TableText() + "005,,000,,,000,none,000, ,000,none,002,mend\r\n");
  const Json refs = Ask("textDocument/references", 0, 1);
  std::vector<std::vector<int>> places;
  for (const Json& r : refs["result"])
    places.push_back({r["range"]["start"]["line"], r["range"]["start"]["character"]});
  EXPECT_EQ(places, (std::vector<std::vector<int>>{{1, 15}, {2, 34}, {2, 43}, {4, 13}, {5, 11}, {5, 26}})) << refs;
  EXPECT_EQ(ShutDown(), 0);
}

// The diagnostic with `code` whose range starts at (line, character), or null.
Json DiagnosticAt(const Json& diagnostics, const std::string& code, int line, int character) {
  for (const Json& d : diagnostics) {
    if (d["code"] == code && d["range"]["start"] == Json{{"line", line}, {"character", character}}) return d;
  }
  return nullptr;
}

// A table saved with a UTF-8 byte-order mark in front of its CP932 text, as
// an editor that reads it as CP932 and keeps the bytes it cannot read sends
// it: the mark's first byte as it is, not UTF-8, so the message is not
// either. The server takes that byte as the byte it is, checks the table,
// offers the fix for the mark, and the fix applied leaves the table as meant.
TEST_F(LspSession, ATableWithAByteOrderMarkIsCheckedAndItsFixApplies) {
  Start();
  // EF kept as a byte, then ｻｿ for BB BF; the rest is the table's text.
  const std::string text = "\xEF\xEF\xBD\xBB\xEF\xBD\xBF" + TableText();
  client_->SendRaw(Framed(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
                          uri_ + R"(","languageId":"velmora","version":1,"text":")" +
                          Replaced(Replaced(text, "\r", "\\r"), "\n", "\\n") + R"("}}})"));
  const auto found = client_->DiagnosticsFor(uri_);
  ASSERT_TRUE(found);
  const Json mark = DiagnosticAt(*found, "byte-order-mark", 0, 0);
  ASSERT_FALSE(mark.is_null()) << found->dump();
  EXPECT_EQ(mark["severity"], 1);
  EXPECT_TRUE(DiagnosticAt(*found, "not-cp932", 0, 0).is_null()) << "the mark's bytes are bytes, not characters";
  // The mark is three units in the editor: the byte, ｻ and ｿ; the table's
  // own findings stand where they stood, three units on.
  EXPECT_EQ(Places(*found, "bad-event-code"), (std::vector<std::vector<int>>{{2, 38, 42}}));

  const Json actions = client_->ReplyTo(client_->Request(
      "textDocument/codeAction",
      {{"textDocument", {{"uri", uri_}}},
       {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
       {"context", {{"diagnostics", Json::array({mark})}}}}));
  Json fix;
  for (const Json& action : actions["result"]) {
    if (action["title"] == "Remove the byte-order mark") fix = action;
  }
  ASSERT_FALSE(fix.is_null()) << actions.dump();
  const Json& edit = fix["edit"]["changes"][uri_][0];
  EXPECT_EQ(edit["range"], (Json{{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 3}}}}));
  EXPECT_EQ(edit["newText"], "");
  client_->Notify("textDocument/didChange", {{"textDocument", {{"uri", uri_}, {"version", 2}}},
                                             {"contentChanges", Json::array({{{"range", edit["range"]}, {"text", ""}}})}});
  const auto fixed = client_->DiagnosticsFor(uri_, 2);
  ASSERT_TRUE(fixed);
  EXPECT_TRUE(Places(*fixed, "byte-order-mark").empty()) << fixed->dump();
  EXPECT_EQ(Places(*fixed, "bad-event-code"), (std::vector<std::vector<int>>{{2, 38, 42}}));
  // Move 000 is found again: its entry's target answers definition.
  EXPECT_EQ(Ask("textDocument/definition", 0, 20)["result"]["range"]["start"]["line"], 4);
  EXPECT_EQ(ShutDown(), 0);
}

// "Play from here": a lens on each record the reader shows, one per event
// state the exploration showed its move with, and the command that plays
// the move from such a state through the reader's own start and answers the
// screen: its text, its entries and where each leads.
// A table past the lenses an editor is sent: the first ten thousand records
// it shows have theirs, and one more says how many below have none.
TEST_F(LspSession, LensesPastTheFirstTenThousandSayThereAreMore) {
  std::string table = "000,,000,,mend\r\n";
  for (int i = 1; i < 10'005; ++i) table += "r" + std::to_string(i) + ",,000,,mend\r\n";
  Start(Json::array(), {{"exploreDelay", 3600000}});
  Open(table);
  const Json lenses = client_->ReplyTo(client_->Request("textDocument/codeLens", {{"textDocument", {{"uri", uri_}}}}));
  ASSERT_EQ(lenses["result"].size(), 10'001u);
  const Json& last = lenses["result"][10'000];
  EXPECT_EQ(last["range"]["start"]["line"], 10'000);
  EXPECT_EQ(last["command"]["title"],
            "\xE2\x96\xB6 Play from here (lenses stop here: this and 4 more records below have none of their own)");
  EXPECT_EQ(ShutDown(), 0);
}

TEST_F(LspSession, PlayFromHereShowsTheScreenARecordGives) {
  Start();
  Open(TableText());
  client_->Notify("textDocument/didSave", {{"textDocument", {{"uri", uri_}}}});
  ASSERT_TRUE(client_->WaitFor([&](const Json& m) {
    return m.value("method", "") == "textDocument/publishDiagnostics" &&
           !DiagnosticAt(m["params"]["diagnostics"], "no-way-out", 0, 0).is_null();
  }));
  EXPECT_EQ(init_["result"]["capabilities"]["executeCommandProvider"]["commands"],
            Json::array({"velmora.playFromHere", "velmora.playthrough", "velmora.recordAt"}));
  const Json lenses = client_->ReplyTo(client_->Request("textDocument/codeLens", {{"textDocument", {{"uri", uri_}}}}));
  std::vector<std::pair<int, std::string>> titles;
  for (const Json& lens : lenses["result"]) titles.emplace_back(lens["range"]["start"]["line"], lens["command"]["title"]);
  // Taking 北へ records event 001 and leads back to 000: every move reached is shown with and
  // without it. Line 2's 001 is not what the reader shows (line 5 is); 003 is never shown.
  EXPECT_EQ(titles, (std::vector<std::pair<int, std::string>>{{0, "▶ Play from here"},
                                                               {0, "▶ Play from here, 001 ended"},
                                                               {2, "▶ Play from here"},
                                                               {2, "▶ Play from here, 001 ended"},
                                                               {3, "▶ Play from here (never shown from start-up)"},
                                                               {4, "▶ Play from here"},
                                                               {4, "▶ Play from here, 001 ended"}}))
      << lenses;
  const Json& lens = lenses["result"][6]["command"];
  EXPECT_EQ(lens["arguments"][0], (Json{{"uri", uri_}, {"line", 4}, {"events", {"001"}}}));

  const auto play = [&](const Json& argument) {
    return client_->ReplyTo(client_->Request(
        "workspace/executeCommand", {{"command", "velmora.playFromHere"}, {"arguments", Json::array({argument})}}));
  };
  const Json ended = play(lens["arguments"][0]);
  ASSERT_TRUE(ended.contains("result")) << ended;
  const Json& screen = ended["result"];
  EXPECT_EQ(screen["text"], "北の部屋。\r\n");
  EXPECT_EQ(screen["line"], 4);
  EXPECT_EQ(screen["entries"], (Json::array({{{"name", "北へ"},
                                              {"move", "002"},
                                              {"line", 2},
                                              {"alternate", true},
                                              {"event", "001e"},
                                              {"key", "001"}}})));
  EXPECT_EQ(screen["shown"],
            "move 001, event 001 ended (mo_000.txt:5)\n──────\n北の部屋。\r\n──────\n"
            "1. 北へ → 002, its alternate: event 001 has ended (line 3)\n");
  // With no events named, the first state the exploration showed the move with: none ended.
  const Json first = play({{"uri", uri_}, {"line", 4}});
  EXPECT_EQ(first["result"]["entries"][0]["move"], "000");
  EXPECT_EQ(first["result"]["events"], Json::array());
  // The record at line 2 is 001's too: the reader shows its last record.
  EXPECT_EQ(play({{"uri", uri_}, {"line", 1}})["result"]["line"], 4);
  // A move whose text cannot be read shows the error box and what the window held.
  const Json missing = play({{"uri", uri_}, {"line", 3}})["result"];
  EXPECT_EQ(missing["boxes"], (Json::array({{{"type", "error"}, {"text", "ﾌｧｲﾙが見つかりません."}}})));
  EXPECT_EQ(missing["text"], "Memo_desktop");

  const struct {
    Json argument;
    const char* error;
  } refused[] = {
      {{{"uri", uri_}, {"line", 9}}, "line 10 holds no record to play from"},
      {{{"uri", uri_}, {"line", 5}}, "line 6 holds no record to play from"},
      {{{"uri", uri_}, {"line", 0}, {"events", {"011"}}}, "events: '011' is event 11, which the event table has no slot for"},
      {{{"uri", uri_ + "x"}, {"line", 0}}, "is no file of a story"},
      // The message is whole past a NUL in a key, and counts past the last line of 32 bits.
      {{{"uri", uri_}, {"line", 0}, {"events", {std::string("0\0" "1", 3)}}}, "events: '0␀1' is no event number"},
      {{{"uri", uri_}, {"line", 4294967295u}}, "line 4294967296 holds no record to play from"},
  };
  for (const auto& r : refused) {
    const Json reply = play(r.argument);
    ASSERT_TRUE(reply.contains("error")) << reply;
    EXPECT_NE(reply["error"]["message"].get<std::string>().find(r.error), std::string::npos) << reply;
  }
  EXPECT_EQ(ShutDown(), 0);
}

// A page past the reader's bound is played as the reader's box, the server holding no more of it
// than the bound, and its finding says so.
TEST_F(LspSession, PlayFromHereOnAPagePastTheBoundShowsTheReadersBox) {
  story_.WriteDetail("003", std::string(17u << 20, 'x'));
  Start();
  Open(TableText());
  const auto checked = client_->WaitFor([&](const Json& m) {
    return m.value("method", "") == "textDocument/publishDiagnostics" &&
           !DiagnosticAt(m["params"]["diagnostics"], "missing-detail", 3, 5).is_null();
  });
  ASSERT_TRUE(checked);
  EXPECT_NE(DiagnosticAt((*checked)["params"]["diagnostics"], "missing-detail", 3, 5)["message"].get<std::string>().find(
                "is too long to show: ﾃｷｽﾄが長すぎて表示できません (17,825,794 ﾊﾞｲﾄ; 上限 16,777,216 ﾊﾞｲﾄ)"),
            std::string::npos)
      << *checked;
  const Json played = client_->ReplyTo(client_->Request(
      "workspace/executeCommand",
      {{"command", "velmora.playFromHere"}, {"arguments", Json::array({{{"uri", uri_}, {"line", 3}}})}}));
  ASSERT_TRUE(played.contains("result")) << played;
  EXPECT_EQ(played["result"]["boxes"],
            (Json::array({{{"type", "error"},
                           {"text", "ﾃｷｽﾄが長すぎて表示できません (17,825,794 ﾊﾞｲﾄ; 上限 16,777,216 ﾊﾞｲﾄ)"}}})));
  EXPECT_EQ(played["result"]["text"], "Memo_desktop");
  EXPECT_EQ(ShutDown(), 0);
}

TEST_F(LspSession, ExploresAfterASaveWithTheChoicesThatShowEachFinding) {
  // Saved with a way to an ending from the hall, and Shout leading back into the side room:
  // the side room is then a part with no way out.
  std::string saved = TableText();
  saved.replace(saved.find("Side room,002,none,002,mend"), 27, "Side room,002,none,002,Leave,005,none,005,mend");
  saved.replace(saved.find("Shout,000,abce,000"), 18, "Shout,002,abce,002");
  saved += "005,,002,,mend\r\n";
  story_.WriteMoves(Cp932(saved));
  Start();
  // Opened and saved at once, so that one exploration runs, of that text.
  const Json opened = {{"textDocument", {{"uri", uri_}, {"languageId", "velmora"}, {"version", 1}, {"text", saved}}}};
  const Json save = {{"textDocument", {{"uri", uri_}}}};
  client_->NotifyAtOnce({{"textDocument/didOpen", opened}, {"textDocument/didSave", save}});
  const auto explored = client_->WaitFor([&](const Json& m) {
    return m.value("method", "") == "textDocument/publishDiagnostics" &&
           !DiagnosticAt(m["params"]["diagnostics"], "no-way-out", 0, 32).is_null();
  });
  ASSERT_TRUE(explored);
  const Json& found = (*explored)["params"]["diagnostics"];
  // One finding at the entry into the side room: the state its reproduction starts in is its
  // related place, not the whole way there, and the screens held for it follow from it: the side
  // room's, and 001's, whose way on leads there once event 001 has ended.
  const Json lock = DiagnosticAt(found, "no-way-out", 0, 32);
  EXPECT_EQ(lock["source"], "velmora explore");
  EXPECT_NE(lock["message"].get<std::string>().find("to see it: velmora-play -C "), std::string::npos)
      << lock["message"];
  EXPECT_NE(lock["message"].get<std::string>().find("/run --from 002 </dev/null"), std::string::npos)
      << lock["message"];
  EXPECT_NE(lock["message"].get<std::string>().find("\n2 findings follow from it: so 2 screens lead to no ending"),
            std::string::npos)
      << lock["message"];
  ASSERT_EQ(lock["relatedInformation"].size(), 3u) << lock.dump();
  EXPECT_EQ(lock["relatedInformation"][0]["message"], "start in move '002'");
  EXPECT_EQ(lock["relatedInformation"][0]["location"]["range"]["start"], (Json{{"line", 2}, {"character", 0}}));
  EXPECT_EQ(lock["relatedInformation"][1]["location"]["range"]["start"], (Json{{"line", 2}, {"character", 0}}));
  EXPECT_EQ(lock["relatedInformation"][2]["location"]["range"]["start"], (Json{{"line", 4}, {"character", 0}}));
  EXPECT_TRUE(DiagnosticAt(found, "soft-lock", 2, 0).is_null()) << found.dump();
  // Shout fails on its own event code: the failure is told under the code, with how to see it.
  EXPECT_TRUE(DiagnosticAt(found, "choice-error", 2, 28).is_null()) << found.dump();
  const Json code = DiagnosticAt(found, "bad-event-code", 2, 38);
  ASSERT_FALSE(code.is_null()) << found.dump();
  EXPECT_NE(code["message"].get<std::string>().find("\n1 finding follows from it: so 1 choice raises an error"),
            std::string::npos)
      << code["message"];
  bool shout = false;
  for (const Json& r : code["relatedInformation"]) {
    const std::string message = r["message"];
    if (message.find("[choice-error]; to see it: printf '2\\n' | velmora-play -C ") == std::string::npos ||
        !message.ends_with("/run --from 002")) {
      continue;
    }
    shout = true;
    EXPECT_EQ(r["location"]["range"]["start"], (Json{{"line", 2}, {"character", 28}}));
  }
  EXPECT_TRUE(shout) << code.dump();
  // The door behind 北へ's 001 is never reached: the last record of 001 is what the reader shows.
  EXPECT_NE(explored->dump().find("ending '003' is never reached"), std::string::npos);

  // Saved again, and a line typed above every record read with the save: what was explored
  // stays on screen, at the records of the same moves, marked as from the last save; then the
  // save's exploration, of the text saved and not of the one typed since, says the same.
  client_->NotifyAtOnce({{"textDocument/didSave", save},
                         {"textDocument/didChange",
                          {{"textDocument", {{"uri", uri_}, {"version", 3}}},
                           {"contentChanges", Json::array({{{"text", "\r\n" + TableText()}}})}}}});
  const auto after = client_->DiagnosticsFor(uri_, 3);
  ASSERT_TRUE(after);
  const Json kept = DiagnosticAt(*after, "no-way-out", 1, 32);
  ASSERT_FALSE(kept.is_null()) << after->dump();
  EXPECT_EQ(kept["source"], "velmora explore, last save");
  EXPECT_TRUE(kept["message"].get<std::string>().ends_with("(from the last save)")) << kept["message"];
  EXPECT_EQ(kept["relatedInformation"][0]["location"]["range"]["start"], (Json{{"line", 3}, {"character", 0}}));
  EXPECT_FALSE(DiagnosticAt(*after, "bad-event-code", 3, 38)["relatedInformation"].is_null());
  const auto resaved = client_->DiagnosticsFor(uri_, 3);
  ASSERT_TRUE(resaved);
  EXPECT_EQ(DiagnosticAt(*resaved, "no-way-out", 1, 32), kept) << resaved->dump();
  EXPECT_EQ(*resaved, *after);

  // Shout's code mended: what followed from it goes with it, before any save.
  std::string mended = TableText();
  mended.replace(mended.find("abce"), 4, "none");
  client_->Notify("textDocument/didChange", {{"textDocument", {{"uri", uri_}, {"version", 4}}},
                                             {"contentChanges", Json::array({{{"text", mended}}})}});
  const auto fixed = client_->DiagnosticsFor(uri_, 4);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->dump().find("('Shout') raises"), std::string::npos) << fixed->dump();
  EXPECT_FALSE(DiagnosticAt(*fixed, "no-way-out", 0, 32).is_null()) << fixed->dump();
  EXPECT_EQ(ShutDown(), 0);
}

TEST_F(LspSession, AnswersBadMessagesWithTheProtocolsErrorsAndGoesOn) {
  client_ = std::make_unique<LspClient>(std::vector<std::string>{VELMORA_LSP});
  const auto error_code = [&](const Json& reply) { return reply["error"]["code"].get<int>(); };
  // Before initialize, a request is refused.
  EXPECT_EQ(error_code(client_->ReplyTo(client_->Request("textDocument/hover", Json::object()))), -32002);
  Start();
  struct Case {
    std::string bytes;
    int code;
  };
  const std::vector<Case> cases = {
      {"Content-Length: 9\r\n\r\n{not json", -32700},
      {"Content-Length: 2\r\n\r\n[]", -32600},
      {"Garbage without a colon\r\n\r\n", -32700},
      // After bytes that are no header, the server reads on from the next "Content-Length".
      {"Content-Length: nine\r\n\r\n", -32700},
      {"Content-Length: 99999999999999\r\n\r\n", -32700},
      // Two lengths: the frame is dropped, and the next case's message is still whole.
      {"Content-Length: 2\r\nContent-Length: 40\r\n\r\n{}", -32700},
      {Framed(R"({"jsonrpc":"2.0","id":{},"method":"shutdown"})"), -32600},
      {Framed(R"({"jsonrpc":"1.0","id":7,"method":"shutdown"})"), -32600},
      {Framed(std::string(200, '[') + std::string(200, ']')), -32600},
  };
  for (const Case& c : cases) {
    client_->SendRaw(c.bytes);
    const auto reply = client_->Next();
    ASSERT_TRUE(reply) << c.bytes;
    EXPECT_EQ(error_code(*reply), c.code) << c.bytes;
    if (c.bytes.find("1.0") == std::string::npos) {
      EXPECT_TRUE((*reply)["id"].is_null()) << c.bytes;
    }
  }
  EXPECT_EQ(error_code(client_->ReplyTo(client_->Request("no/such/method", Json::object()))), -32601);
  // Files outside any story, and paths that would lead elsewhere, are refused.
  for (const std::string& uri : {std::string("file:///etc/passwd"), uri_ + "/../../../../etc/passwd",
                                 std::string("http://example.invalid/text/move/mo_000.txt")}) {
    const Json reply = Ask("textDocument/definition", 0, 0, {{"textDocument", {{"uri", uri}}}});
    EXPECT_TRUE(reply.contains("error")) << uri;
  }
  EXPECT_EQ(error_code(Ask("textDocument/hover", 0, 0)), -32803);  // not open
  Open(TableText());
  EXPECT_EQ(error_code(Ask("textDocument/hover", 0, 0, {{"position", {{"line", -1}, {"character", 0}}}})), -32602);
  // After all that the server still answers.
  EXPECT_EQ(Ask("textDocument/definition", 0, 20)["result"]["range"]["start"]["line"], 4);
  EXPECT_EQ(ShutDown(), 0);
}

TEST_F(LspSession, EndsWithTheStatusItsHelpGives) {
  // exit without shutdown
  Start();
  client_->Notify("exit", nullptr);
  EXPECT_EQ(client_->Wait(), 1);
  // input that ends inside a message
  Start();
  client_->SendRaw("Content-Length: 100\r\n\r\n{\"jsonrpc\"");
  EXPECT_EQ(client_->CloseAndWait(), 1);
  // after shutdown, requests are refused until exit
  Start();
  EXPECT_TRUE(client_->ReplyTo(client_->Request("shutdown", nullptr)).contains("result"));
  EXPECT_EQ(client_->ReplyTo(client_->Request("textDocument/hover", Json::object()))["error"]["code"], -32600);
  client_->Notify("exit", nullptr);
  EXPECT_EQ(client_->Wait(), 0);
}

}  // namespace
}  // namespace velmora::testing
