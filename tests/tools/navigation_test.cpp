// The language server's answers on a move table, in-process: what each field
// is, where a move is defined and used, what a hover says, what completion
// offers and the quick fixes the analysis makes.
#include "tools/lsp/navigation.h"

#include "engine/memory_story.h"
#include "tools/analysis/analysis.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace velmora::lsp {
namespace {

using Json = nlohmann::json;

// A move table open in an editor, every detail text named "p" there.
class OpenTable {
 public:
  explicit OpenTable(std::string table)
      : story_(table, {{"p", "page one\r\npage two\r\n"}}), text_(Cp932Bytes{table, {}, {}}, Units::kUtf16) {}
  StoryView view() { return StoryView{story_, text_, uri_, root_}; }
  // The position of the `nth` (from 0) place `needle` is at, plus `into` characters.
  Position At(std::string_view needle, int nth = 0, std::uint32_t into = 0) const {
    std::size_t at = text_.bytes().find(needle);
    for (int k = 0; k < nth; ++k) at = text_.bytes().find(needle, at + 1);
    EXPECT_NE(at, std::string::npos) << needle;
    Position p = text_.PositionOf(at);
    p.character += into;
    return p;
  }
  MemoryStory& story() { return story_; }

 private:
  MemoryStory story_;
  TextDocument text_;
  std::string uri_ = "file:///s/text/move/mo_000.txt";
  std::string root_ = "/nonexistent";
};

const std::string kTable =
    "000,,p,,Go,001,005e,002,Lost,404,none,404,mend,x,y\r\n"
    "001,,p,,Back,000,005x,002,mend\r\n"
    "002,,p,,mend\r\n"
    "001,,p,,Back,000,none,000,mend\r\n";

// Lines (from 0) of the locations in a definition or references answer.
std::multiset<std::uint32_t> Lines(const Json& locations) {
  std::multiset<std::uint32_t> lines;
  for (const Json& l : locations.is_array() ? locations : Json::array({locations})) {
    if (!l.is_null()) lines.insert(l["range"]["start"]["line"].get<std::uint32_t>());
  }
  return lines;
}

// Each field's role as the reader reads it: the entries it holds, not the
// fields after "mend", and an entry is known by its number.
TEST(NavigationPlace, NamesWhatEachFieldIs) {
  OpenTable t(kTable);
  const MoveTable& table = t.story().table();
  const struct {
    const char* needle;
    int nth;
    Role role;
    int entry;
    bool read;
  } cases[] = {
      {"000", 0, Role::kId, 0, true},     {"p", 0, Role::kDetail, 0, true},   {"Go", 0, Role::kName, 1, true},
      {"001", 0, Role::kTarget, 1, true}, {"005e", 0, Role::kEvent, 1, true}, {"002", 0, Role::kAlternate, 1, true},
      {"Lost", 0, Role::kName, 2, true},  {"mend", 0, Role::kName, 3, false}, {"x", 0, Role::kTarget, 3, false},
  };
  for (const auto& c : cases) {
    const Position at = t.At(c.needle, c.nth);
    const Place place = PlaceAt(table, t.view().text.OffsetOf(at));
    EXPECT_EQ(place.role, c.role) << c.needle;
    EXPECT_EQ(place.entry, c.entry) << c.needle;
    EXPECT_EQ(place.read, c.read) << c.needle;
  }
}

// A move is defined at the record the reader shows, the last with its id;
// used wherever an entry leads there, an alternate only behind an event; an
// event code's definitions are the codes that record it.
TEST(NavigationPlace, FindsDefinitionsAndReferences) {
  OpenTable t(kTable);
  const StoryView view = t.view();
  EXPECT_EQ(Lines(Definition(view, t.At("001"))), (std::multiset<std::uint32_t>{3}));
  EXPECT_TRUE(Definition(view, t.At("404")).is_null());
  EXPECT_EQ(Lines(Definition(view, t.At("005x"))), (std::multiset<std::uint32_t>{0}));
  // 000: its record, and the two entries "Back" that lead there; the alternate 000 of the
  // last record is behind "none", which never leads there.
  EXPECT_EQ(Lines(References(view, t.At("000"), true)), (std::multiset<std::uint32_t>{0, 1, 3}));
  EXPECT_EQ(Lines(References(view, t.At("000"), false)), (std::multiset<std::uint32_t>{1, 3}));
  EXPECT_EQ(Lines(References(view, t.At("005e"), false)), (std::multiset<std::uint32_t>{0, 1}));
}

// A hover says what the reader does with the field.
TEST(NavigationPlace, HoversSayWhatTheReaderDoes) {
  OpenTable t(kTable);
  const StoryView view = t.view();
  const auto hover = [&](const char* needle, int nth = 0) {
    const Json h = Hover(view, t.At(needle, nth));
    return h.is_null() ? std::string() : h["contents"]["value"].get<std::string>();
  };
  EXPECT_EQ(hover("404"), "no record has move id '404': taking the entry changes nothing");
  EXPECT_EQ(hover("001").substr(0, hover("001").find('\n')),
            "move '001', line 4 (the last of its 2 records, the one the reader shows)");
  EXPECT_NE(hover("005e").find("taking the entry records it as ended"), std::string::npos) << hover("005e");
  EXPECT_NE(hover("005e").find("tested at: line 2 entry 1"), std::string::npos) << hover("005e");
  EXPECT_EQ(hover("x"), "field 14 is not read by the reader: it comes after \"mend\"");
}

// Completion offers the moves whose ids start as typed, and event codes.
TEST(NavigationPlace, CompletesTargetsAndEventCodes) {
  OpenTable t(kTable);
  const StoryView view = t.view();
  const auto labels = [&](Position at) {
    std::set<std::string> got;
    const Json answer = Completion(view, at);
    for (const Json& item : answer["items"]) got.insert(item["label"]);
    return got;
  };
  EXPECT_EQ(labels(t.At("001", 0, 2)), (std::set<std::string>{"000", "001", "002"}));
  // The codes the table uses, and one that records each number no entry uses yet.
  const std::set<std::string> codes = labels(t.At("none", 0, 0));
  for (const char* code : {"none", "005e", "005x", "001e", "010e"}) EXPECT_TRUE(codes.contains(code)) << code;
  EXPECT_FALSE(codes.contains("011e"));
}

// The quick fixes are the analysis's, each an edit of the open table that
// resolves the diagnostic it names.
TEST(NavigationPlace, QuickFixesAreTheAnalysisFixes) {
  OpenTable t("000,,p,,Go,0O1,none,0O1,Key,000,001E,000,mend\r\n001,,p,,Back,000,none,000\r\n002 ,,p,,mend\r\n");
  AnalysisOptions options;
  options.explore = false;
  const Analysis analysis = AnalyseStory(t.story(), options);
  const Json actions = CodeActions(t.view(), {0, 0}, {3, 0}, analysis, {});
  std::vector<std::string> got;
  for (const Json& a : actions) {
    const Json& edit = a["edit"]["changes"]["file:///s/text/move/mo_000.txt"][0];
    got.push_back(a["title"].get<std::string>() + " -> '" + edit["newText"].get<std::string>() + "'");
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Change to '001' -> '001'",
                     "Change to '001e' -> '001e'",
                     "Add \"mend\" after entry 1 -> ',mend'",
                     "Remove the blanks around '002' -> '002'",
                 }));
}

}  // namespace
}  // namespace velmora::lsp

namespace velmora::lsp {
namespace {

// A quick fix beside a byte the editor cannot show changes only what differs,
// so the editor never writes its stand-in for that byte back into the file.
TEST(NavigationPlace, AQuickFixLeavesBytesNoEditorShows) {
  OpenTable t("000,,p,,Go,O\xFD,none,O\xFD,mend\r\n0\xFD,,p,,mend\r\n");
  AnalysisOptions options;
  options.explore = false;
  const Analysis analysis = AnalyseStory(t.story(), options);
  const Json actions = CodeActions(t.view(), {0, 0}, {0, 0}, analysis, {});
  ASSERT_EQ(actions.size(), 1u) << actions.dump();
  const Json& edits = actions[0]["edit"]["changes"]["file:///s/text/move/mo_000.txt"];
  ASSERT_EQ(edits.size(), 2u) << edits.dump();
  for (const Json& edit : edits) {
    EXPECT_EQ(edit["newText"], "0");
    EXPECT_EQ(edit["range"]["end"]["character"].get<int>() - edit["range"]["start"]["character"].get<int>(), 1);
  }
}

}  // namespace
}  // namespace velmora::lsp

namespace velmora::lsp {
namespace {

// A detail text's byte-order mark has its quick fix in that text: its first three bytes go.
TEST(NavigationPlace, ADetailTextsMarkHasItsFix) {
  const std::string page = "\xEF\xBB\xBFpage\r\n";
  MemoryStory story("000,,p,,mend\r\n", {{"p", page}});
  AnalysisOptions options;
  options.explore = false;
  const Analysis analysis = AnalyseStory(story, options);
  const TextDocument text(Cp932Bytes{page, {}, {}}, Units::kUtf16);
  const Json actions = DetailCodeActions(text, "file:///s/text/detail_m/dm_p.txt", "../text/detail_m/dm_p.txt", {0, 0},
                                         {0, 0}, analysis);
  ASSERT_EQ(actions.size(), 1u) << actions.dump();
  EXPECT_EQ(actions[0]["title"], "Remove the byte-order mark");
  const Json& edit = actions[0]["edit"]["changes"]["file:///s/text/detail_m/dm_p.txt"][0];
  EXPECT_EQ(edit["newText"], "");
  EXPECT_EQ(edit["range"]["start"], (Json{{"line", 0}, {"character", 0}}));
  const Position end = text.PositionOf(3);
  EXPECT_EQ(edit["range"]["end"], (Json{{"line", end.line}, {"character", end.character}}));
}

}  // namespace
}  // namespace velmora::lsp
