// velmora-check --json, the language server and velmora-map on the same
// broken stories: the checker and the server must tell the same causes, with
// the same texts, and the same findings under each, and all three the same
// "did you mean" for each slip, since all read the one analysis.
#include "lsp_client.h"
#include "support/far_linked_book.h"
#include "support/temp_story.h"
#include "tool_run.h"

#include "display/display_text.h"
#include "tools/lsp/story_files.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace velmora::testing {
namespace {

using Json = nlohmann::json;

struct Story {
  const char* name;
  std::vector<std::string> table;  // the move table's lines, ASCII, each ended by CR LF
  std::map<std::string, std::string> details;
};

// One cause as a tool tells it: where, which check, its text, and the
// findings under it as "text [check]".
struct Cause {
  std::string file;
  int line;  // from 1; a finding about a whole file is at line 1
  std::string check;
  std::string text;
  std::size_t count = 0;
  std::multiset<std::string> following;
  bool operator<(const Cause& o) const {
    return std::tie(file, line, check, text) < std::tie(o.file, o.line, o.check, o.text);
  }
  bool operator==(const Cause& o) const {
    return std::tie(file, line, check, text, count, following) ==
           std::tie(o.file, o.line, o.check, o.text, o.count, o.following);
  }
};

void PrintTo(const Cause& c, std::ostream* os) {
  *os << c.file << ":" << c.line << " [" << c.check << "] " << c.text << " (" << c.count << " following:";
  for (const std::string& f : c.following) *os << "\n    " << f;
  *os << ")";
}

std::vector<Cause> FromCheck(const Json& log) {
  std::map<std::tuple<int, int, std::string>, Cause> causes;  // by line, column, check
  for (const Json& d : log["diagnostics"]) {
    if (d.contains("cause")) continue;
    Cause c{d["file"], std::max(1, d["line"].get<int>()), d["check"], d["text"], d.value("consequences", 0u), {}};
    causes.emplace(std::tuple(d["line"].get<int>(), d["column"].get<int>(), d["check"].get<std::string>()), c);
  }
  for (const Json& d : log["diagnostics"]) {
    if (!d.contains("cause")) continue;
    const Json& at = d["cause"];
    auto it = causes.find(std::tuple(at["line"].get<int>(), at["column"].get<int>(), at["check"].get<std::string>()));
    if (it == causes.end()) continue;
    it->second.following.insert(d["text"].get<std::string>() + " [" + d["check"].get<std::string>() + "]");
  }
  std::vector<Cause> out;
  for (auto& [key, c] : causes) out.push_back(std::move(c));
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Cause> FromServer(const std::map<std::string, Json>& published) {
  static const std::regex kCount("\\n(\\d+) findings? follows? from it: ");
  static const std::regex kFollowing("^(.*) \\[([a-z0-9-]+)\\](; to see it: .*)?$");
  std::vector<Cause> out;
  for (const auto& [file, diagnostics] : published) {
    for (const Json& d : diagnostics) {
      const std::string code = d["code"];
      // The server's own: what an editor cannot save, what it does not open, the bound it was given.
      if (code == "not-cp932" || code == "explore-bound") continue;
      const std::string message = d["message"];
      Cause c{file, d["range"]["start"]["line"].get<int>() + 1, code, message.substr(0, message.find('\n')), 0, {}};
      std::smatch m;
      if (std::regex_search(message, m, kCount)) c.count = std::stoul(m[1]);
      for (const Json& r : d.value("relatedInformation", Json::array())) {
        const std::string related = r["message"];
        if (std::regex_match(related, m, kFollowing)) c.following.insert(m[1].str() + " [" + m[2].str() + "]");
      }
      out.push_back(std::move(c));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

void PrintTo(const Story& s, std::ostream* os) { *os << s.name; }

std::vector<std::string> FarLinkedLines(int sections) {
  const std::string table = FarLinkedBook(sections);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = table.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(table.substr(at, end - at));
  }
  return lines;
}

class CheckAndServerAgree : public ::testing::TestWithParam<Story> {};

TEST_P(CheckAndServerAgree, OnCausesTextsAndCounts) {
  const Story& s = GetParam();
  TempStory story;
  std::string table;
  for (const std::string& line : s.table) table += line + "\r\n";
  story.WriteMoves(table);
  for (const auto& [id, text] : s.details) story.WriteDetail(id, text);
  std::filesystem::create_directories(story.root() / "run");

  const ToolRun checked = RunTool(std::string(VELMORA_CHECK) + " --json -C " + Quote(story.root() / "run"));
  const std::vector<Cause> expected = FromCheck(Json::parse(checked.out));
  ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](const Cause& c) { return c.count > 0; }))
      << s.name << ": a story for this test has a slip with findings under it\n"
      << checked.out;

  LspClient client({VELMORA_LSP});
  client.ReplyTo(
      client.Request("initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", Json::object()}}));
  client.Notify("initialized", Json::object());
  const std::string table_uri = lsp::UriOfPath((story.root() / "text/move/mo_000.txt").string());
  client.Notify("textDocument/didOpen",
                {{"textDocument", {{"uri", table_uri}, {"languageId", "velmora"}, {"version", 1}, {"text", table}}}});
  // The checks come at once; the exploration of the text as opened follows with them, once it is done.
  ASSERT_TRUE(client.DiagnosticsFor(table_uri)) << s.name;
  const auto explored = client.DiagnosticsFor(table_uri);
  ASSERT_TRUE(explored) << s.name;
  // Each file's last diagnostics, by the path the checker names it by.
  std::map<std::string, Json> published = {{"../text/move/mo_000.txt", *explored}};
  for (const Json& m : client.seen) {
    if (m.value("method", "") != "textDocument/publishDiagnostics" || m["params"]["uri"] == table_uri) continue;
    const std::string uri = m["params"]["uri"];
    published["../text/detail_m/" + uri.substr(uri.rfind('/') + 1)] = m["params"]["diagnostics"];
  }
  EXPECT_EQ(FromServer(published), expected) << s.name << "\n" << checked.out;
  for (const Cause& c : expected) {
    // What follows is listed whole here, so its count is the number listed.
    EXPECT_EQ(c.count, c.following.size()) << s.name << ": " << c.check << " at " << c.line;
  }
  client.ReplyTo(client.Request("shutdown", nullptr));
  client.Notify("exit", nullptr);
  EXPECT_EQ(client.Wait(), 0);
}

// Each planted slip is a cause with findings under it.
INSTANTIATE_TEST_SUITE_P(
    BrokenStories, CheckAndServerAgree,
    ::testing::Values(
        // A chain of moves whose first way in slips the letter O for the digit zero.
        Story{"chain_slip",
              {"000,,p,,Go on,0O1,none,0O1,mend", "001,,p,,Next,002,none,002,mend", "002,,p,,Next,003,none,003,mend",
               "003,,p,,Next,004,none,004,mend", "004,,p,,mend"},
              {{"p", "page\r\n"}}},
        // No "mend", a code that is no number, a text that is missing, and two records of one move.
        Story{"record_slips",
              {"000,,000,,Go north,001,none,001,Side room,002,none,002,mend",
               "001,,001,,Back,000,none,000,Open the door,003,004x,004,mend",
               "002,,002,,Wait,002,none,002,Shout,000,abce,000", "003,,003,,mend", "001,,001,,North,000,001e,002,mend"},
              {{"000", "hall\r\n"}, {"001", "north\r\n"}, {"002", "side\r\n"}}},
        // A screen whose every way on is a move no record has, and a text the way in fails on.
        Story{"nowhere_and_unread",
              {"000,,p,,Trap,001,none,001,Door,002,none,002,mend", "001,,p,,A,901,none,901,B,902,003e,903,mend",
               "002,,gone,,On,004,none,004,mend", "004,,p,,mend"},
              {{"p", "page\r\n"}}},
        // Event slips, a target slipped on the way back, and a detail text with lines that run together.
        Story{"events_and_texts",
              {"000,,000,,Mark,001,006E,001,Look,001,006x,002,Far,001,011e,001,mend",
               "001,,lf,,Back,0OO,none,0OO,End,002,none,002,mend", "002,,000,,mend"},
              {{"000", "hall\r\n"}, {"lf", "one\ntwo\r\n"}}},
        // A book linked all over whose 120,000 states both explore whole with no option given.
        Story{"far_linked", FarLinkedLines(90), {{"000", "page\r\n"}}}));

// What a "did you mean" names, at the line (from 1) of the finding that says it.
using Meant = std::multiset<std::pair<int, std::string>>;

std::string TableOf(const Story& s) {
  std::string table;
  for (const std::string& line : s.table) table += line + "\r\n";
  return table;
}

// From the checker's log: each finding that says "did you mean".
Meant MeantByCheck(const Json& log) {
  static const std::regex kMeant("did you mean '(.*)'\\?$|did you mean \"(mend)\"\\?$");
  Meant meant;
  for (const Json& d : log["diagnostics"]) {
    const std::string text = d["text"];
    std::smatch m;
    if (std::regex_search(text, m, kMeant)) meant.emplace(d["line"].get<int>(), m[1].matched ? m[1].str() : m[2].str());
  }
  return meant;
}

// From the map: each target no record has, as its node reads, to what it was likely meant as.
std::map<std::string, std::string> MeantByMap(const std::string& dot) {
  // Any note under "no record" counts, in whatever words: only a "did you mean" can agree.
  static const std::regex kMissing(R"re(label="([^"\\]*)\\nno record\\n\(([^"]*)\)")re");
  static const std::regex kMeant("did you mean '(.*)'\\?");
  std::map<std::string, std::string> meant;
  for (auto it = std::sregex_iterator(dot.begin(), dot.end(), kMissing); it != std::sregex_iterator(); ++it) {
    const std::string note = (*it)[2].str();
    std::smatch m;
    meant.emplace((*it)[1].str(), std::regex_match(note, m, kMeant) ? m[1].str() : note);
  }
  return meant;
}

// From the checker's log: the same for each target of a no-record finding that names one, the first of each.
std::map<std::string, std::string> TargetsMeant(const Json& log) {
  static const std::regex kTarget("^no record has move id '([^']*)'.*?(; did you mean '(.*)'\\?)?$");
  std::map<std::string, std::string> meant;
  for (const Json& d : log["diagnostics"]) {
    const std::string text = d["text"];
    std::smatch m;
    if (d["check"] == "no-record" && std::regex_match(text, m, kTarget) && m[3].matched) {
      meant.emplace(m[1].str(), m[3].str());
    }
  }
  return meant;
}

// From the editor: each quick fix that changes a field to what was meant, at its line.
Meant MeantByServer(const Story& s, const TempStory& story) {
  LspClient client({VELMORA_LSP});
  client.ReplyTo(
      client.Request("initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", Json::object()}}));
  client.Notify("initialized", Json::object());
  const std::string uri = lsp::UriOfPath((story.root() / "text/move/mo_000.txt").string());
  client.Notify(
      "textDocument/didOpen",
      {{"textDocument", {{"uri", uri}, {"languageId", "velmora"}, {"version", 1}, {"text", DisplayText(TableOf(s))}}}});
  EXPECT_TRUE(client.DiagnosticsFor(uri));
  const Json whole = {{"start", {{"line", 0}, {"character", 0}}},
                      {"end", {{"line", static_cast<int>(s.table.size())}, {"character", 0}}}};
  const Json actions = client.ReplyTo(client.Request(
      "textDocument/codeAction",
      {{"textDocument", {{"uri", uri}}}, {"range", whole}, {"context", {{"diagnostics", Json::array()}}}}));
  Meant meant;
  static const std::regex kChange("^Change to '(.*)'$");
  for (const Json& action : actions["result"]) {
    const std::string title = action["title"];
    std::smatch m;
    if (!std::regex_match(title, m, kChange)) continue;
    const Json& edit = action["edit"]["changes"][uri][0];
    EXPECT_EQ(edit["newText"], m[1].str()) << title;
    meant.emplace(edit["range"]["start"]["line"].get<int>() + 1, m[1].str());
  }
  client.ReplyTo(client.Request("shutdown", nullptr));
  client.Notify("exit", nullptr);
  EXPECT_EQ(client.Wait(), 0);
  return meant;
}

class MapCheckAndEditorAgree : public ::testing::TestWithParam<Story> {};

// Where the checker names what a slip was meant to be, the editor offers that
// fix and the map labels the target with it; where it names nothing, neither does.
TEST_P(MapCheckAndEditorAgree, OnWhatEachSlipWasMeantToBe) {
  const Story& s = GetParam();
  TempStory story;
  story.WriteMoves(TableOf(s));
  for (const auto& [id, text] : s.details) story.WriteDetail(id, text);
  std::filesystem::create_directories(story.root() / "run");
  const std::string folder = Quote(story.root() / "run");
  const Json log = Json::parse(RunTool(std::string(VELMORA_CHECK) + " --json -C " + folder).out);
  EXPECT_EQ(MeantByServer(s, story), MeantByCheck(log)) << s.name;
  const ToolRun map = RunTool(std::string(VELMORA_MAP) + " --format dot -C " + folder);
  EXPECT_EQ(MeantByMap(map.out), TargetsMeant(log)) << s.name << "\n" << map.out;
}

INSTANTIATE_TEST_SUITE_P(Slips, MapCheckAndEditorAgree,
                         ::testing::Values(
                             // The letter O for a zero, in the usual target and in the alternate.
                             Story{"letter_o",
                                   {"000,,p,,Go,O01,001e,O01,Back,000,001x,0O2,mend", "001,,p,,mend", "002,,p,,mend"},
                                   {{"p", "page\r\n"}}},
                             // Full-width letters for an id of narrow ones, and a slip that names two ids alike.
                             Story{"wide_and_two_alike",
                                   {"000,,p,,Wide,\x82\x60\x82\x61,none,\x82\x60\x82\x61,Two,01,none,01,mend",
                                    "ab,,p,,mend", "001,,p,,mend", "010,,p,,mend"},
                                   {{"p", "page\r\n"}}},
                             // "mend" slipped, a flag in the wrong case, and a byte left out of a target.
                             Story{"mend_flag_and_byte",
                                   {"000,,p,,Go,00,002E,00,Far,002,002x,001,mend", "001,,p,,mnd", "002,,p,,mend"},
                                   {{"p", "page\r\n"}}}));

}  // namespace
}  // namespace velmora::testing
