// velmora-map --format html as an author runs it: the page's data against
// the story and against velmora-check, its policy, and its refusals. The
// page's behaviour in a browser is map_page_test.py's.
#include "tool_run.h"
#include "support/temp_story.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace velmora {
namespace {

using nlohmann::json;
using testing::Quote;
using testing::RunTool;

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text between `open` and the next `close` in `page`, or empty.
std::string Between(const std::string& page, const std::string& open, const std::string& close) {
  const std::size_t start = page.find(open);
  if (start == std::string::npos) return "";
  const std::size_t end = page.find(close, start + open.size());
  return end == std::string::npos ? "" : page.substr(start + open.size(), end - start - open.size());
}

class MapPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A first move with an entry to a move with no record and one that records
    // an event; an alternate once it has ended; an ending whose detail text is
    // missing; a move with two records; markup in names and texts.
    story.WriteMoveLines({
        "000,,000,,\x96\x6B\x82\xD6,001,none,001,\x8C\xAE\x82\xF0\x8F\x45\x82\xA4,000,005e,000,Lost,404,none,404,mend",
        "001,,001,,Back,000,005x,002,mend",
        "002,,gone,,mend",
        "003,,003,,</script><!--,000,none,000,mend",
        "003,,003,,again,000,none,000,mend",
    });
    story.WriteDetail("000", "\x8D\x60\x92\xAC\r\nsecond <b>line</b>\r\n");  // 港町
    story.WriteDetail("001", "tower</script><script>alert(1)</script>\r\n");
    story.WriteDetail("003", "x\r\n");
  }

  std::string Map(const std::string& flags) const {
    return std::string(VELMORA_MAP) + " -C " + Quote(story.work()) + " " + flags;
  }
  std::filesystem::path page() const { return story.root() / "map.html"; }

  // Writes the page with `flags` and returns its data.
  json Data(const std::string& flags) {
    const auto run = RunTool(Map("--format html -o " + Quote(page()) + " " + flags));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    html = Slurp(page());
    raw_data = Between(html, "<script type=\"application/json\" id=\"map_data\">", "</script>");
    return json::parse(raw_data, nullptr, false);
  }

  testing::TempStory story;
  std::string html;
  std::string raw_data;
};

// Each node's index in the page's data, by its id.
std::map<std::string, std::size_t> NodeIndex(const json& data) {
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < data["nodes"].size(); ++i) index[data["nodes"][i]["id"]] = i;
  return index;
}

TEST_F(MapPageTest, HoldsEveryMoveEntryAndTextAsTheStoryHasThem) {
  const json data = Data("--explored");
  ASSERT_FALSE(data.is_discarded()) << raw_data.substr(0, 200);
  auto index = NodeIndex(data);
  ASSERT_EQ(index.size(), 5u) << data["nodes"].dump();
  const json& nodes = data["nodes"];
  const auto node = [&](const char* id) -> const json& { return nodes[index.at(id)]; };

  EXPECT_EQ(node("000")["line"], 1);
  EXPECT_EQ(node("000")["flags"].get<int>() & 1, 1) << "the first move";
  EXPECT_EQ(node("002")["flags"].get<int>() & (2 | 16), 2 | 16) << "an ending no reader reaches";
  EXPECT_EQ(node("003")["line"], 5) << "shown as its last record";
  EXPECT_EQ(node("003")["first"], 4);
  EXPECT_EQ(node("404")["missing"], 1);
  EXPECT_EQ(node("404")["note"], "no record has the move id '404': taking an entry to it changes nothing");

  const json& texts = data["texts"];
  EXPECT_EQ(texts[node("000")["text"].get<std::size_t>()], "港町\nsecond <b>line</b>");
  EXPECT_EQ(texts[node("001")["text"].get<std::size_t>()], "tower</script><script>alert(1)</script>");
  EXPECT_EQ(texts[node("002")["text"].get<std::size_t>()].get<std::string>().rfind("\xE2\x9A\xA0 ", 0), 0u)
      << "a detail text that cannot be read shows why";

  // from, to, entry, field, label: each entry's target and its alternate.
  std::set<std::tuple<std::string, std::string, int, int, std::string>> edges;
  const json& e = data["edges"];
  ASSERT_EQ(e.size() % 6, 0u);
  for (std::size_t k = 0; k < e.size(); k += 6) {
    edges.emplace(nodes[e[k].get<std::size_t>()]["id"], nodes[e[k + 1].get<std::size_t>()]["id"], e[k + 3], e[k + 4],
                  data["labels"][e[k + 5].get<std::size_t>()]);
  }
  const std::set<std::tuple<std::string, std::string, int, int, std::string>> expected = {
      {"000", "001", 1, 6, "北へ"},      {"000", "000", 2, 10, "鍵を拾う ⊕005"}, {"000", "404", 3, 14, "Lost"},
      {"001", "000", 1, 6, "Back"},      {"001", "002", 1, 8, "after 005"},     {"003", "000", 1, 6, "again"},
  };
  EXPECT_EQ(edges, expected);

  // Story text never ends the data's element early: it holds no "<" at all.
  EXPECT_EQ(raw_data.find('<'), std::string::npos);
}

// The page marks exactly what velmora-check finds, folded as it folds them.
TEST_F(MapPageTest, MarksVelmoraChecksFindingsOnTheirMoves) {
  const json data = Data("--explored");
  const auto check = RunTool(std::string(VELMORA_CHECK) + " -C " + Quote(story.work()) + " --format json");
  const json checked = json::parse(check.out, nullptr, false);
  ASSERT_FALSE(checked.is_discarded()) << check.out;

  std::vector<std::tuple<std::string, std::string, std::string>> page, tool;
  for (const json& f : data["findings"]) page.emplace_back(f["check"], f["place"], f["text"]);
  for (const json& d : checked["diagnostics"]) {
    const std::string file = d["file"];
    tool.emplace_back(d["check"],
                      file.substr(file.rfind('/') + 1) + ":" + std::to_string(d["line"].get<int>()) + ":" +
                          std::to_string(d["column"].get<int>()),
                      d["text"]);
  }
  EXPECT_EQ(page, tool);
  const json& summary = checked["summary"];
  EXPECT_NE(data["summary"].get<std::string>().find(
                "velmora-check: " + std::to_string(summary["errors"].get<int>()) + " errors, " +
                std::to_string(summary["warnings"].get<int>()) + " warnings, " +
                std::to_string(summary["notes"].get<int>()) + " notes (and " +
                std::to_string(summary["following"].get<int>()) + " that follow from them)"),
            std::string::npos)
      << data["summary"];

  const auto index = NodeIndex(data);
  const json& findings = data["findings"];
  const auto find = [&](const std::string& check) -> const json& {
    for (const json& f : findings) {
      if (f["check"] == check) return f;
    }
    static const json none;
    return none;
  };
  EXPECT_EQ(find("missing-detail")["nodes"], json::array({index.at("002")}));
  EXPECT_EQ(find("no-record")["nodes"], json::array({index.at("000")}));
  EXPECT_EQ(find("duplicate-id")["nodes"], json::array({index.at("003")})) << "a record that is not the last is its move's";
  // What follows from the missing text points at it.
  const json& cause = findings[find("choice-error")["cause"].get<std::size_t>()];
  EXPECT_EQ(cause["check"], "missing-detail");
  EXPECT_EQ(cause["consequences"], 2);
}

TEST_F(MapPageTest, APartHoldsOnlyItsMovesAndTheirFindings) {
  const json data = Data("--from 003 --depth 1");
  const auto index = NodeIndex(data);
  EXPECT_EQ(index, (std::map<std::string, std::size_t>{{"000", 0}, {"003", 1}, {"404", 2}})) << data["nodes"].dump();
  EXPECT_EQ(data["nodes"][0]["outside"], 2) << "000's link to 001 and 001's back";
  for (const json& f : data["findings"]) {
    const std::string place = f["place"];
    const json on = place.starts_with("mo_000.txt:1:")                                           ? json::array({0})
                    : place.starts_with("mo_000.txt:4:") || place.starts_with("mo_000.txt:5:") ? json::array({1})
                                                                                                 : json::array();
    EXPECT_EQ(f["nodes"], on) << f.dump();
  }
}

TEST_F(MapPageTest, AllowsOnlyItsOwnScriptAndStyle) {
  Data("");
  const std::string policy = Between(html, "<meta http-equiv=\"Content-Security-Policy\" content=\"", "\"");
  EXPECT_TRUE(std::regex_match(policy, std::regex("default-src 'none'; script-src 'sha256-[A-Za-z0-9+/=]+'; "
                                                  "style-src 'sha256-[A-Za-z0-9+/=]+'; img-src data:; "
                                                  "base-uri 'none'; form-action 'none'")))
      << policy;
  // Nothing the page asks for from elsewhere: no sources, no links but its empty icon.
  EXPECT_EQ(html.find(" src="), std::string::npos);
  EXPECT_EQ(html.find("<link"), html.find("<link rel=\"icon\" href=\"data:,\">"));
  EXPECT_EQ(html.find("<link", html.find("<link") + 1), std::string::npos);
  EXPECT_EQ(std::count(html.begin(), html.end(), '\r'), 0) << "the hashes are of what the parser reads";
}

struct RefusalCase {
  const char* name;
  const char* flags;
  const char* says;
  bool held = false;  // the layout never ends (HeldCall)
};

// Names the case in the test list.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class MapPageRefusalTest : public MapPageTest, public ::testing::WithParamInterface<RefusalCase> {};

// A page that cannot be made says why and leaves the old file as it was.
TEST_P(MapPageRefusalTest, LeavesTheOldPage) {
  std::string table;
  // Sixty moves of ten entries each.
  for (int i = 0; i < 60; ++i) {
    table += (i == 0 ? std::string("000") : "m" + std::to_string(i)) + ",,000,";
    for (int k = 1; k <= 10; ++k) {
      const int to = (i * 7 + k * 13) % 60;
      const std::string target = to == 0 ? "000" : "m" + std::to_string(to);
      table += ",e," + target + ",none," + target;
    }
    table += "\r\n";
  }
  story.WriteMoves(table);
  std::ofstream(page()) << "old";
  std::string flags = GetParam().flags;
  if (const auto at = flags.find("PAGE"); at != std::string::npos) flags.replace(at, 4, Quote(page()));
  const testing::HeldCall layout("gvLayout");
  const auto run = RunTool((GetParam().held ? layout.Prefix() : "") + Map(flags));
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
  EXPECT_EQ(Slurp(page()), "old");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(story.root())) ++files;
  EXPECT_EQ(files, 3u) << "text/, work/ and the old page, nothing left beside it";
}

INSTANTIATE_TEST_SUITE_P(
    Pages, MapPageRefusalTest,
    ::testing::Values(
        RefusalCase{"no_output", "--format html", "--format svg, png and html need -o FILE"},
        RefusalCase{"over_the_bounds", "--format html -o PAGE --max-nodes 10",
                    "the map has 60 nodes, more than --max-nodes 10 allows"},
        RefusalCase{"past_the_time_limit", "--format html -o PAGE --layout dot --time-limit 1",
                    "did not finish laying out the map within --time-limit 1 s; no page was written", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora
