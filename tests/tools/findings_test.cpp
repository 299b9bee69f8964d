#include "tools/analysis/findings.h"

#include "tools/analysis/choice_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr std::string_view kTable = "../text/move/mo_000.txt";
const std::string kPartMark(1, Findings::kPartMark);

// Each finding as "file:line:field check text", in the store's order.
std::vector<std::string> Listing(const Findings& found) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Finding d = found.Get(i);
    out.push_back(std::string(d.file) + ":" + std::to_string(d.line) + ":" + std::to_string(d.field) + " " +
                  std::string(NameOf(d.check)) + " " + d.text);
  }
  return out;
}

// A text kept as a pattern is put together from its parts when asked for,
// whatever their bytes and sizes, and shared by the findings that use it.
TEST(Findings, PutsTextsTogetherFromSharedPatterns) {
  Findings found;
  const Findings::TextId pattern = found.KeepText("no record has move id " + kPartMark + ": entry " + kPartMark);
  const std::string nul("a\0b", 3);
  const std::string huge(3 << 20, 'x');  // past the largest block of the text store
  found.Add(kTable, 1, 6, Severity::kError, Check::kNoRecord, pattern, {"'0O1'", "1"});
  found.Add(kTable, 2, 6, Severity::kError, Check::kNoRecord, pattern, {nul, ""});
  found.Add(kTable, 3, 6, Severity::kError, Check::kNoRecord, pattern, {huge, "3"});
  found.Add(kTable, 4, 6, Severity::kError, Check::kNoRecord, pattern, {"only one"});  // fewer parts than holes
  found.Add(kTable, 5, 0, Severity::kWarning, Check::kLfLineEnds, "a text of its own");
  EXPECT_EQ(found.Get(0).text, "no record has move id '0O1': entry 1");
  EXPECT_EQ(found.Get(1).text, "no record has move id " + nul + ": entry ");
  EXPECT_EQ(found.Get(2).text, "no record has move id " + huge + ": entry 3");
  EXPECT_EQ(found.Get(3).text, "no record has move id only one: entry ");
  EXPECT_EQ(found.Get(4).text, "a text of its own");
  EXPECT_EQ(found.count(Severity::kError), 4u);
  EXPECT_EQ(found.count(Severity::kWarning), 1u);
  EXPECT_TRUE(found.has_errors());
}

// Sorting orders by file, line and field, and keeps the order findings were
// added in among those at one place.
TEST(Findings, SortsByPlaceAndKeepsTheOrderAtOnePlace) {
  Findings found;
  const std::string_view detail = found.KeepFileName(std::string("../text/detail_m/dm_001.txt"));
  found.Add(kTable, 2, 5, Severity::kNote, Check::kEmptyName, "first at 2:5");
  found.Add(kTable, 3, 1, Severity::kNote, Check::kNoChange, "3:1");
  found.Add(kTable, 0, 0, Severity::kError, Check::kNoStart, "the whole table");
  found.Add(kTable, 2, 5, Severity::kNote, Check::kIdBlank, "second at 2:5");
  found.Add(detail, 1, 0, Severity::kWarning, Check::kLfLineEnds, "a detail text");
  found.Add(kTable, 2, 1, Severity::kNote, Check::kCtrlZ, "2:1");
  found.Sort();
  EXPECT_EQ(Listing(found), (std::vector<std::string>{
                                "../text/detail_m/dm_001.txt:1:0 lf-line-ends a detail text",
                                "../text/move/mo_000.txt:0:0 no-start the whole table",
                                "../text/move/mo_000.txt:2:1 ctrl-z 2:1",
                                "../text/move/mo_000.txt:2:5 empty-name first at 2:5",
                                "../text/move/mo_000.txt:2:5 id-blank second at 2:5",
                                "../text/move/mo_000.txt:3:1 no-change 3:1",
                            }));
  // Looked up by place: a field of 0 stands for any field of the line.
  EXPECT_EQ(found.FindAt(kTable, Check::kIdBlank, 2, 5), 4u);
  EXPECT_EQ(found.FindAt(kTable, Check::kIdBlank, 2), 4u);
  EXPECT_EQ(found.FindAt(kTable, Check::kCtrlZ, 2), 2u);
  EXPECT_EQ(found.FindAt(kTable, Check::kIdBlank, 2, 1), std::nullopt);
  EXPECT_EQ(found.FindAt(kTable, Check::kLfLineEnds, 1), std::nullopt);  // another file's
  EXPECT_EQ(found.FindAt(detail, Check::kLfLineEnds, 1), 0u);
}

// What a part of the table found, taken in after another part's findings,
// reads exactly as it did: its patterns, parts, places, related places,
// suggestions and file names move with it.
TEST(Findings, AppendKeepsEveryFindingAsItWas) {
  const auto part = [](int n) {
    Findings d;
    const Findings::TextId pattern = d.KeepText("part " + std::to_string(n) + ": " + kPartMark);
    const std::string_view file = d.KeepFileName("../text/detail_m/dm_" + std::to_string(n) + ".txt");
    d.Add(kTable, static_cast<std::uint32_t>(n), 6, Severity::kError, Check::kNoRecord, pattern,
          {"'x" + std::to_string(n) + "'"});
    d.Relate(RelatedPlace{kTable, 9, 1, "the record of move id 'y" + std::to_string(n) + "'"});
    d.Suggest("y" + std::to_string(n));
    d.Add(file, 1, 0, Severity::kWarning, Check::kLfLineEnds, "in part " + std::to_string(n));
    return d;
  };
  Findings whole = part(1);
  Findings second = part(2);
  const std::vector<std::string> expected = [&] {
    std::vector<std::string> e = Listing(whole);
    for (const std::string& line : Listing(second)) e.push_back(line);
    return e;
  }();
  whole.Append(part(2));
  EXPECT_EQ(Listing(whole), expected);
  for (const std::size_t i : {std::size_t{0}, std::size_t{2}}) {
    const std::string n = i == 0 ? "1" : "2";
    const Finding d = whole.Get(i);
    ASSERT_EQ(d.related.size(), 1u) << i;
    EXPECT_EQ(d.related[0].text, "the record of move id 'y" + n + "'");
    EXPECT_EQ(d.related[0].line, 9u);
    EXPECT_EQ(whole.suggestion(i), "y" + n);
  }
  EXPECT_EQ(whole.related_count(1), 0u);
  EXPECT_EQ(whole.suggestion(1), std::nullopt);
}

// A finding from playing names the state it is seen in; its choices, and the
// record each is taken on, are read back from the tree when asked for.
TEST(Findings, ReadsAReproductionBackFromItsTree) {
  auto tree = std::make_shared<ChoiceTree>("run");
  const std::uint32_t start = tree->Add(ChoiceTree::kStart, 0, 1);
  const std::uint32_t north = tree->Add(start, 1, 4);
  const std::uint32_t door = tree->Add(north, 0, 7);
  Findings found;
  found.KeepTree(tree);
  found.Add(kTable, 7, 5, Severity::kError, Check::kChoiceError, "taking entry 3 fails",
            Reproduction{tree.get(), door, 2, 0});
  found.Add(kTable, 1, 0, Severity::kNote, Check::kNoChange, "no reproduction");
  EXPECT_TRUE(found.has_repro(0));
  EXPECT_FALSE(found.has_repro(1));
  const Finding d = found.Get(0);
  EXPECT_EQ(d.choices, (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(d.repro, "printf '2\\n1\\n3\\n' | velmora-play -C run");
  const std::vector<ChoiceTree::Step> steps = found.steps(0);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ((std::vector<std::uint32_t>{steps[0].line, steps[1].line, steps[2].line}),
            (std::vector<std::uint32_t>{1, 4, 7}));
  EXPECT_EQ((std::vector<int>{steps[0].choice, steps[1].choice, steps[2].choice}), (std::vector<int>{1, 0, 2}));
  EXPECT_TRUE(found.steps(1).empty());
}

}  // namespace
}  // namespace velmora
