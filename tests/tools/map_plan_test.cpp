// The map's plan, in-process: the edges each move's record gives, what the
// one analysis marks on them, and which moves a part of the map draws.
#include "tools/map/map_plan.h"

#include "engine/memory_story.h"
#include "tools/analysis/analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using Details = std::map<std::string, std::string, std::less<>>;

struct Planned {
  explicit Planned(const std::string& table, bool explore = false, MapOptions options = {})
      : story(table, Details{{"p", "page\r\n"}}),
        analysis(AnalyseStory(story, Options(explore))),
        plan(analysis, options) {}
  static AnalysisOptions Options(bool explore) {
    AnalysisOptions o;
    o.explore = explore;
    return o;
  }
  std::uint32_t Move(std::string_view id) const { return plan.Dense(plan.table().Find(id)); }
  MemoryStory story;
  Analysis analysis;
  MapPlan plan;
};

// Each edge as "kind entry->target code live dead".
std::vector<std::string> Edges(const MapPlan& plan, std::uint32_t d) {
  std::vector<std::string> out;
  for (const MapEdge& e : plan.EdgesOf(d)) {
    const char* kind = e.kind == EdgeKind::kUsual ? "usual" : e.kind == EdgeKind::kAlternate ? "alternate" : "ghosts";
    const char* codes[] = {"none", "records", "tests", "full", "not-number"};
    out.push_back(std::string(kind) + " " + std::to_string(e.entry) + "->" + std::string(e.target) + " " +
                  codes[static_cast<int>(e.code)] + (e.live ? " live" : "") + (e.dead ? " dead" : ""));
  }
  return out;
}

// A move's record gives an edge per entry's target and one per alternate
// behind an event that goes elsewhere, an alternate no recorded event opens
// is dead as the analysis says, and the ghosts of a record without "mend"
// are one edge.
TEST(MapPlanTest, GivesEachRecordsEdgesAsTheAnalysisMarksThem) {
  const Planned p(
      "000,,p,,Key,001,005e,001,Door,002,005x,003,Wall,002,007x,003,Bad,404,abce,404,mend\r\n"
      "001,,p,,Back,000,none,000\r\n002,,p,,mend\r\n003,,p,,mend\r\n");
  EXPECT_EQ(Edges(p.plan, p.Move("000")), (std::vector<std::string>{
                                              "usual 1->001 records live",
                                              "usual 2->002 tests live",
                                              "alternate 2->003 tests live",
                                              "usual 3->002 tests live",
                                              "alternate 3->003 tests dead",
                                              "usual 4->404 not-number",
                                          }));
  EXPECT_EQ(Edges(p.plan, p.Move("001")), (std::vector<std::string>{"usual 1->000 none live", "ghosts 2->001 none"}));
  EXPECT_TRUE(p.plan.ending(p.Move("002")));
  EXPECT_FALSE(p.plan.ending(p.Move("001")));
  EXPECT_TRUE(p.plan.can_end(p.Move("000")));
  EXPECT_TRUE(p.plan.linked(p.Move("001")));
  EXPECT_TRUE(p.plan.can_end(p.Move("001"))) << "back to 000, from which an ending can be reached";
  EXPECT_EQ(p.plan.MissingNote("404"),
            "no record has move id '404', but taking entry 4 raises an error first, so the reader never goes there");
}

// Played, a move no reader gets to and an edge no reader takes are told
// apart from what the records alone say.
TEST(MapPlanTest, TheExplorationMarksWhatNoReaderReaches) {
  const Planned p("000,,p,,Go,001,002x,009,mend\r\n001,,p,,mend\r\n002,,p,,Key,000,002e,000,mend\r\n009,,p,,mend\r\n",
                  true);
  EXPECT_TRUE(p.plan.reached(p.Move("001")));
  EXPECT_FALSE(p.plan.reached(p.Move("002")));
  EXPECT_FALSE(p.plan.reached(p.Move("009")));
  const std::vector<MapEdge> edges = p.plan.EdgesOf(p.Move("000"));
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_TRUE(p.plan.Taken(p.Move("000"), edges[0]));
  EXPECT_FALSE(p.plan.Taken(p.Move("000"), edges[1]));
}

// A part of the map is the moves within --depth links of --from, either way;
// --from names a move by its bytes or as it reads, and refuses one no move has.
TEST(MapPlanTest, APartIsTheMovesWithinItsDepth) {
  const std::string chain =
      "000,,p,,A,001,none,001,mend\r\n001,,p,,B,002,none,002,mend\r\n002,,p,,C,003,none,003,mend\r\n"
      "003,,p,,D,004,none,004,mend\r\n004,,p,,mend\r\n";
  const struct {
    const char* from;
    std::size_t depth;
    std::vector<std::string> drawn;
  } cases[] = {
      {"002", 1, {"001", "002", "003"}},
      {"002", 0, {"002"}},
      {"000", 2, {"000", "001", "002"}},
      {"004", 9, {"000", "001", "002", "003", "004"}},
  };
  for (const auto& c : cases) {
    MapOptions options;
    options.from = c.from;
    options.depth = c.depth;
    const Planned p(chain, false, options);
    std::vector<std::string> drawn;
    for (const std::uint32_t d : p.plan.drawn()) drawn.emplace_back(p.plan.id(d));
    EXPECT_EQ(drawn, c.drawn) << c.from << " " << c.depth;
  }
  MapOptions nowhere;
  nowhere.from = "404";
  EXPECT_THROW(Planned(chain, false, nowhere), MapError);
}

}  // namespace
}  // namespace velmora
