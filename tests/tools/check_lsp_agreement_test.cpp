// velmora-check --json and the language server on the same broken stories:
// both must tell the same causes, with the same texts, and the same findings
// under each, since both read the one analysis.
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
      if (code == "not-cp932" || code == "unchecked-detail" || code == "explore-bound") continue;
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

}  // namespace
}  // namespace velmora::testing
