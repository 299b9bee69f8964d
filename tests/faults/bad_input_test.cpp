// Story files that no author meant to write: the reader shows what the bytes
// say, or the error they cause, and takes the next move as usual.
#include "engine/conversion_error.h"
#include "engine/detail_text.h"
#include "engine/disk_story.h"
#include "display/display_text.h"
#include "display/error_text.h"
#include "engine/event_table.h"
#include "engine/headless_window.h"
#include "engine/move_engine.h"

#include "faults/fault_support.h"
#include "support/engine_fixture.h"
#include "support/reader_messages.h"
#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>

namespace velmora {
namespace {

using namespace std::string_literals;

class BadInputTest : public testing::EngineFixture {};

// Random bytes without the two that end lines or files.
std::string Garbage(std::mt19937& random, std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) {
    const auto b = static_cast<char>(random() & 0xFF);
    if (b != '\r' && b != '\x1A') bytes.push_back(b);
  }
  return bytes;
}

TEST_F(BadInputTest, RandomBytesAsMoveTableAndDetailText) {
  std::mt19937 random(20261220);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Garbage lines (CR kept, so they split anywhere), then one real record
    // whose entry leads to a move no garbage line has.
    std::string table;
    for (int line = 0; line < 8; ++line) {
      std::string junk = Garbage(random, random() % 300);
      if (random() % 2 == 0) junk += '\r';
      table += junk;
    }
    table += "\r\n000,,r,,on,001,none,001,mend\r\n";
    story.WriteMoves(table);
    const std::string detail = Garbage(random, 1 + random() % 2000);
    story.WriteDetail("r", detail);

    EXPECT_EQ(testing::ErrorBoxOf([&] { engine.GoToMove("000"); }), "");
    EXPECT_EQ(window.memo(), detail + "\r\n");
    EXPECT_EQ(window.names(), std::vector<std::string>{"on"});

    window.Select(0);
    const auto before = testing::Shown::Of(window, engine);
    EXPECT_EQ(testing::ErrorBoxOf([&] { engine.TakeEntry(); }), "");
    EXPECT_EQ(testing::Shown::Of(window, engine), before) << "a move no record has changed the screen";
  }
}

TEST_F(BadInputTest, RandomBytesAsEveryFieldOfARecord) {
  std::mt19937 random(7);
  story.WriteDetail("000", "home");
  for (int round = 0; round < 200; ++round) {
    // Any field may hold anything but a comma, CR or Ctrl-Z; the engine must
    // either show the record or raise one of its own errors.
    std::string record = "000,,000,";
    for (int field = 4; field <= 44; ++field) {
      std::string junk = Garbage(random, random() % 6);
      std::erase(junk, ',');
      record += "," + junk;
    }
    story.WriteMoves(record);
    engine.GoToMove("000");
    EXPECT_EQ(window.names(), testing::LiveNames(engine));
    if (engine.menu_count() == 0) continue;
    window.Select(0);
    const std::string event = engine.data_menu()[0].event;
    const std::string box = testing::ErrorBoxOf([&] { engine.TakeEntry(); });
    EXPECT_EQ(window.names(), testing::LiveNames(engine));
    for (const auto& slot : engine.data_param().data_param()) {
      EXPECT_TRUE(slot.code.empty() ? slot.state.empty() : slot.code.size() == 3 && slot.state == "end");
    }
    // The only error such a move can raise is the event code's.
    if (!box.empty()) {
      EXPECT_EQ(box, ErrorBoxText(ConversionError(EventKey(event)).message()));
    }
  }
}

TEST_F(BadInputTest, FiftyMegabyteLines) {
  constexpr std::size_t kSize = 50u << 20;
  const std::string huge(kSize, 'x');
  // A huge line before the record and a huge name in it; the longest detail
  // line a page shows, and a huge one, which is the reader's box.
  story.WriteMoves(huge + "\r\n000,,big,," + huge + ",001,none,001,mend\r\n001,,huge,,back,000,none,000,mend\r\n");
  story.WriteDetail("big", std::string(kDetailTextLimit - 2, 'y'));
  story.WriteDetail("huge", huge);

  EXPECT_EQ(testing::ErrorBoxOf([&] { engine.Start(); }), "");
  ASSERT_EQ(engine.menu_count(), 1);
  EXPECT_EQ(window.names().at(0).size(), kSize);
  EXPECT_EQ(window.memo().size(), kDetailTextLimit);
  EXPECT_TRUE(window.memo().ends_with("y\r\n"));

  EXPECT_EQ(testing::ErrorBoxOf([&] { Take(0); }), ErrorBoxText(testing::TooLong("52,428,802")));
  EXPECT_EQ(window.memo().size(), kDetailTextLimit);
  EXPECT_EQ(window.names().size(), 1u);
}

TEST_F(BadInputTest, NulBytesInNamesIdsAndDetailIds) {
  story.WriteMoves(
      "000,,000,,na\0me,1\0,none,1\0,cut,2,none,2,mend\r\n"
      "1\0,,one,,back,000,none,000,mend\r\n"
      "1,,wrong,,mend\r\n"
      "2,,d\0x,,mend\r\n"s);
  story.WriteDetail("000", "zero\0zero"s);
  story.WriteDetail("one", "one");
  // What a path cut at the NUL would open: it must stay unread.
  story.WriteFile("text/detail_m/dm_d", "wrong file");

  engine.Start();
  EXPECT_EQ(window.memo(), "zero\0zero\r\n"s);
  EXPECT_EQ(window.names(), (std::vector<std::string>{"na\0me"s, "cut"}));

  Take(0);
  EXPECT_EQ(window.memo(), "one\r\n");

  Take(0);
  EXPECT_EQ(window.memo(), "zero\0zero\r\n"s);
  window.Select(1);
  const auto before = testing::Shown::Of(window, engine);
  EXPECT_EQ(testing::ErrorBoxOf([&] { engine.TakeEntry(); }), testing::kFileNotFoundBox);
  EXPECT_EQ(testing::Shown::Of(window, engine), before);

  // The reader goes on from where it was.
  Take(0);
  EXPECT_EQ(window.memo(), "one\r\n");
}

TEST_F(BadInputTest, InvalidCp932PassesThroughAndShowsAsReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::string shown;  // the window's UTF-8 for the text area
  };
  const std::vector<Case> cases = {
      {"\x82", "\xEF\xBF\xBD\r\n"},  // a lead byte just before the line end
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD\r\n"},
      {"\x82\xA0\x82", "\xE3\x81\x82\xEF\xBF\xBD\r\n"},  // a whole character, then half of one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // The same bad bytes as detail text, entry name and detail id.
    story.WriteMoves("000,,bad" + c.bytes + ",," + c.bytes + ",000,none,000,mend\r\n");
    story.WriteDetail("bad" + c.bytes, c.bytes);
    EXPECT_EQ(testing::ErrorBoxOf([&] { engine.GoToMove("000"); }), "");
    EXPECT_EQ(window.memo(), c.bytes + "\r\n");
    EXPECT_EQ(DisplayText(window.memo()), c.shown);
    ASSERT_EQ(window.names().size(), 1u);
    EXPECT_EQ(window.names()[0], c.bytes);
  }
}

}  // namespace
}  // namespace velmora
