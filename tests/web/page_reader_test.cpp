#include "web/page_reader.h"

#include "engine/move_engine.h"
#include "web/packed_story.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// The effects a call left, as "kind:text" each.
std::vector<std::string> Effects(const PageWindow& window) {
  // The kind byte is used as an index here, so the order of the names must follow the window's
  // codes, which start at 1.
  static const char* const kNames[] = {"", "memo", "clear", "append", "message", "error"};
  std::vector<std::string> out;
  const std::string& e = window.effects();
  for (std::size_t i = 0; i < e.size();) {
    std::uint32_t size = 0;
    // The length is four bytes, lowest first, after the kind byte: 05 00 00 00 gives 5, and the
    // next effect starts 5 + 5 bytes on. The cast keeps bytes from 0x80 up from turning negative.
    for (int b = 3; b >= 0; --b) size = (size << 8) | static_cast<unsigned char>(e[i + 1 + static_cast<std::size_t>(b)]);
    out.push_back(std::string(kNames[static_cast<unsigned char>(e[i])]) + ":" + e.substr(i + 5, size));
    i += 5 + size;
  }
  return out;
}

class PageReaderTest : public ::testing::Test {
 protected:
  static StoryPack Story() {
    StoryPack pack;
    // Each of the five entries of record 000 leads to a different outcome: 001 has a detail text,
    // 002 has none, abce holds no number, 404 is no record, and the last name is empty.
    pack.table =
        "000,,000,,on,001,none,001,full,002,011e,002,bad,000,abce,000,lost,404,none,404,,000,none,000,mend\r\n"
        "001,,001,,back,000,none,000,mend\r\n"
        "002,,gone,,never,000,none,000,mend\r\n";
    pack.details = {{"000", "start\r\n"}, {"001", "one"}};
    return pack;
  }

  PackedStory story{Story()};
  PageReader reader{story};
};

TEST_F(PageReaderTest, StartUpShowsTheFirstMove) {
  EXPECT_EQ(reader.Start(), std::nullopt);
  EXPECT_EQ(Effects(reader.window()), (std::vector<std::string>{"memo:start\r\n", "clear:", "append:on", "append:full",
                                                                "append:bad", "append:lost", "append:"}));
  EXPECT_EQ(reader.window().NamesIndex(), -1);
}

TEST_F(PageReaderTest, EachChoiceLeavesItsOwnEffectsInTheReadersOrder) {
  reader.Start();
  struct Case {
    int index;
    std::vector<std::string> effects;
    std::optional<std::string> error;
    int selected_after;
  };
  const std::string not_found = "\xCC\xA7\xB2\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1.";
  // The message quotes the entry's abce without its final e.
  const std::string not_integer = "'abc' \x82\xCD\x90\xAE\x90\x94\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1.";
  const std::vector<Case> cases = {
      // The box comes before the move it precedes; the move then fails on its detail text.
      {1, {"message:full event!!", "error:" + not_found}, not_found, 1},
      {2, {"error:" + not_integer}, not_integer, 2},
      {3, {}, std::nullopt, 3},   // no record: nothing changes, the pick stays selected
      {4, {}, std::nullopt, 4},   // an empty name cannot be taken
      {-1, {}, std::nullopt, -1},
      {0, {"memo:one\r\n", "clear:", "append:back"}, std::nullopt, -1},
  };
  // The cases share one reader, so their order matters: the first five leave the list as it was,
  // and index 0 comes last because it replaces the list.
  for (const Case& c : cases) {
    EXPECT_EQ(reader.Choose(c.index), c.error) << c.index;
    EXPECT_EQ(Effects(reader.window()), c.effects) << c.index;
    EXPECT_EQ(reader.window().NamesIndex(), c.selected_after) << c.index;
  }
  EXPECT_EQ(reader.window().names(), (std::vector<std::string>{"back"}));
}

// A page played again out of sight shows the screen its choices left, the
// boxes they raised on the way not again, and the pick that led nowhere still selected.
TEST_F(PageReaderTest, TheScreenAfterChoicesPlayedAgainIsTheWholeScreen) {
  reader.Start();
  for (const int index : {0, 0, 1, 3}) reader.Choose(index);
  reader.window().ShowScreen();
  EXPECT_EQ(Effects(reader.window()), (std::vector<std::string>{"memo:start\r\n", "clear:", "append:on", "append:full",
                                                                "append:bad", "append:lost", "append:"}));
  EXPECT_EQ(reader.window().selected(), 3);
  // Before start-up there is the text area's first text and no list.
  PageReader fresh(story);
  fresh.window().ShowScreen();
  EXPECT_EQ(Effects(fresh.window()), (std::vector<std::string>{"memo:Memo_desktop", "clear:"}));
}

TEST(PageReader, StartUpThatFailsSaysWhy) {
  StoryPack pack;
  pack.table_opened = false;
  pack.table_error = IoError(IoCause::kPathNotFound, 2, "../text/move/mo_000.txt");
  PackedStory story(pack);
  PageReader reader(story);
  const std::string box = "\x95s\x90\xB3\x82\xC8\xCC\xA7\xB2\xD9\x96\xBC\x82\xC5\x82\xB7.";
  EXPECT_EQ(reader.Start(), box);
  // The error is the only effect: the memo and the list are not touched.
  EXPECT_EQ(Effects(reader.window()), (std::vector<std::string>{"error:" + box}));
}

}  // namespace
}  // namespace velmora
