/*
 * Plays small stories through a move engine and checks what reaches the window, the menu and the
 * event table. The tests write a move table and detail texts, bring the engine to a move, and
 * often select and take an entry. A move scans the table for records with its id; each match loads
 * its detail, then shows its text and menu, so the last match stays on screen. Taking an entry
 * records its event before the move, so the event stands even when that move fails or finds no
 * record.
 */
#include "engine/move_engine.h"
#include "engine/conversion_error.h"
#include "engine/disk_story.h"
#include "engine/headless_window.h"
#include "engine/io_error.h"

#include "support/engine_fixture.h"
#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Names = std::vector<std::string>;

const std::string kFileNotFound = "\xCC\xA7\xB2\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

class MoveEngineTest : public testing::EngineFixture {};

TEST_F(MoveEngineTest, StartShowsMoveZero) {
  // A record holds its id, an unread field, the detail's id and another unread field, then four
  // fields per entry: name, usual target, event code and alternate target. The name "mend" ends
  // the entries.
  story.WriteMoveLines({"000,,000,,Go north,001,none,002,Wait,000,none,000,mend"});
  story.WriteDetail("000", "You stand at a crossroads.\r\nIt is cold.\r\n");
  engine.Start();
  EXPECT_EQ(window.memo(), "You stand at a crossroads.\r\nIt is cold.\r\n");
  EXPECT_EQ(window.names(), (Names{"Go north", "Wait"}));
  EXPECT_EQ(window.selected(), -1);
  ASSERT_EQ(engine.menu_count(), 2);
  // No event has ended, so the stored target is the usual one, 001; the alternate 002 is not kept
  // in the menu.
  EXPECT_EQ(engine.data_menu()[0], (TDataMenu{"Go north", "001", "none"}));
  EXPECT_EQ(engine.data_menu()[1], (TDataMenu{"Wait", "000", "none"}));
  EXPECT_EQ(engine.data_param(), EventTable());
  EXPECT_TRUE(messages.empty());
}

TEST_F(MoveEngineTest, TakingAnEntryMovesAndLeavesNoSelection) {
  story.WriteMoveLines({"000,,000,,Go north,001,none,002,mend", "001,,001,,Back,000,none,000,Stay,001,none,001,mend"});
  story.WriteDetail("000", "start");
  story.WriteDetail("001", "north");
  engine.Start();
  Take(0);
  // The detail file holds "north" without a line end; each line is shown with CR LF after it, so a
  // last line gains one.
  EXPECT_EQ(window.memo(), "north\r\n");
  EXPECT_EQ(window.names(), (Names{"Back", "Stay"}));
  EXPECT_EQ(window.selected(), -1);
  // Stay leads back to 001, so the text is the same, but the menu is built again and the selection
  // is cleared.
  Take(1);
  EXPECT_EQ(window.memo(), "north\r\n");
  EXPECT_EQ(window.selected(), -1);
  Take(0);
  EXPECT_EQ(window.memo(), "start\r\n");
}

// The target is fixed when the menu is built, before the entry's event is recorded.
TEST_F(MoveEngineTest, AnEndedEventSendsLaterMenusToTheAlternate) {
  story.WriteMoveLines({
      "000,,000,,Open the door,010,003e,011,Peek,012,003x,013,mend",
      "010,,010,,Back,000,none,000,mend",
      "011,,011,,Back,000,none,000,mend",
  });
  for (const char* id : {"000", "010", "011"}) story.WriteDetail(id, id);
  engine.Start();
  EXPECT_EQ(engine.data_menu()[0].move, "010");
  EXPECT_EQ(engine.data_menu()[1].move, "012");
  Take(0);
  EXPECT_EQ(window.memo(), "010\r\n");
  // Code "003e" ends event 3: the slot keeps the first three characters as its key and drops the
  // letter.
  EXPECT_EQ(engine.data_param().slot(3), (TDataParam{"003", "end"}));
  Take(0);
  // Back rebuilt the menu of 000 after event 3 had ended, so both entries now hold their
  // alternates.
  EXPECT_EQ(engine.data_menu()[0].move, "011");
  EXPECT_EQ(engine.data_menu()[1].move, "013");  // a testing code follows the same event
  Take(0);
  EXPECT_EQ(window.memo(), "011\r\n");
}

struct MenuCase {
  std::string record;
  int count;
  Names names;
};

TEST_F(MoveEngineTest, MenusWithAndWithoutEndMark) {
  std::string ten = "000,,000,";
  Names ten_names;
  for (int i = 1; i <= 10; ++i) {
    ten += ",e" + std::to_string(i) + ",000,none,000";
    ten_names.push_back("e" + std::to_string(i));
  }
  // Without "mend" the menu fills all ten entries, and fields past the record's end read "last".
  // The A and B record has 12 fields, enough for two entries, so entries 3 to 10 are named "last".
  // An eleventh entry is not read, and "Mend" is a plain name because the mark is matched by case.
  const std::vector<MenuCase> cases = {
      {"000,,000,,mend", 0, {}},
      {"000,,000,,A,001,none,001,mend,junk,junk", 1, {"A"}},
      {ten, 10, ten_names},
      {ten + ",eleven,001,none,001", 10, ten_names},
      {"000,,000,,A,001,none,001,B,002,none,002",
       10,
       {"A", "B", "last", "last", "last", "last", "last", "last", "last", "last"}},
      {"000,,000", 10, Names(10, "last")},
      {"000,,000,,,001,none,001,mend", 1, {""}},
      {"000,,000,,Mend,001,none,001,mend", 1, {"Mend"}},
  };
  story.WriteDetail("000", "");
  for (const auto& c : cases) {
    // One engine serves every case, so a case with one entry after a case with ten also shows that
    // the old names are cleared.
    story.WriteMoveLines({c.record});
    engine.GoToMove("000");
    EXPECT_EQ(engine.menu_count(), c.count) << c.record;
    EXPECT_EQ(window.names(), c.names) << c.record;
  }
}

TEST_F(MoveEngineTest, GhostEntryRaisesTheConversionErrorAndDoesNotMove) {
  story.WriteMoveLines({"000,,000,,A,001,none,001,B,002,none,002"});
  story.WriteDetail("000", "start");
  engine.Start();
  EXPECT_EQ(engine.data_menu()[2], (TDataMenu{"last", "last", "last"}));
  window.SetMemoText("marker");
  window.Select(2);
  try {
    engine.TakeEntry();
    FAIL() << "no error";
  } catch (const ConversionError& e) {
    // The ghost's event code is "last", and its first three characters are the key that should
    // give a slot number. The conversion fails before any event is recorded or any move is made.
    EXPECT_EQ(e.key(), "las");
  }
  EXPECT_EQ(window.memo(), "marker");
  EXPECT_EQ(engine.data_param(), EventTable());
}

TEST_F(MoveEngineTest, TheLastRecordOfAnIdWinsAndEveryDetailLoads) {
  story.WriteMoveLines(
      {"000,,a,,First,001,none,001,mend", "001,,b,,x,000,none,000,mend", "000,,c,,Second,002,none,002,mend"});
  // Detail b is left out on purpose: record 001 does not match 000, so its detail is not loaded
  // and raises nothing.
  story.WriteDetail("a", "a");
  story.WriteDetail("c", "c");
  engine.GoToMove("000");
  EXPECT_EQ(window.memo(), "c\r\n");
  EXPECT_EQ(window.names(), (Names{"Second"}));

  // Without the first record's detail the scan stops before anything is shown.
  std::filesystem::remove(story.root() / "text/detail_m/dm_a.txt");
  // Assigning keeps the same window object, the one the engine shows into, and puts back its
  // initial text, so "Memo_desktop" below means that nothing was shown.
  window = HeadlessWindow();
  EXPECT_THROW(engine.GoToMove("000"), IoError);
  EXPECT_EQ(window.memo(), "Memo_desktop");
}

TEST_F(MoveEngineTest, MissingDetailMidScanKeepsWhatEarlierRecordsShowed) {
  story.WriteMoveLines({"000,,a,,First,001,none,001,mend", "000,,gone,,Second,002,none,002,mend"});
  story.WriteDetail("a", "a");
  try {
    engine.GoToMove("000");
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.message(), kFileNotFound);
  }
  // The second record fails while its detail loads, before its menu is built, so text and menu
  // both still belong to the first.
  EXPECT_EQ(window.memo(), "a\r\n");
  EXPECT_EQ(window.names(), (Names{"First"}));
  EXPECT_EQ(engine.menu_count(), 1);
  EXPECT_EQ(engine.data_menu()[0].move, "001");
}

TEST_F(MoveEngineTest, UnmatchedTargetChangesNothing) {
  // Usual and alternate targets are both 404, an id no record has, so the scan finds nothing
  // whichever is chosen.
  story.WriteMoveLines({"000,,000,,Nowhere,404,002e,404,mend"});
  story.WriteDetail("000", "start");
  engine.Start();
  Take(0);
  EXPECT_EQ(window.memo(), "start\r\n");
  EXPECT_EQ(window.names(), (Names{"Nowhere"}));
  // Only a move that shows a menu clears the selection, and here none was shown.
  EXPECT_EQ(window.selected(), 0);  // the picked name stays shown
  EXPECT_EQ(window.NamesText(), "Nowhere");
  EXPECT_TRUE(engine.data_param().EventEnded("002"));  // the event was recorded all the same
}

TEST_F(MoveEngineTest, EmptyTargetMatchesAnEmptyLine) {
  // The entry's usual target is the empty string. The empty second line has an empty id, so it
  // matches, and its detail id is empty too, which loads the detail written under "".
  story.WriteMoveLines({"000,,000,,Into the void,,none,,mend", "", "001,,001,,mend"});
  story.WriteDetail("000", "start");
  story.WriteDetail("", "the void");
  engine.Start();
  Take(0);
  EXPECT_EQ(window.memo(), "the void\r\n");
  EXPECT_EQ(engine.menu_count(), 10);  // every field of an empty line is empty, never "mend"
  EXPECT_EQ(window.names(), Names(10, ""));
}

TEST_F(MoveEngineTest, EmptyNameCannotBeTaken) {
  story.WriteMoveLines({"000,,000,,,001,001e,001,mend", "001,,001,,mend"});
  story.WriteDetail("000", "start");
  story.WriteDetail("001", "moved");
  engine.Start();
  Take(0);
  // The empty name stops the take at its start: otherwise the text would be "moved" and event 1
  // would have ended.
  EXPECT_EQ(window.memo(), "start\r\n");
  EXPECT_EQ(engine.data_param(), EventTable());
}

TEST_F(MoveEngineTest, FullEventShowsTheMessageThenMoves) {
  story.WriteMoveLines({"000,,000,,Too many,001,011e,002,mend", "001,,001,,mend", "002,,002,,mend"});
  story.WriteDetail("000", "start");
  story.WriteDetail("001", "usual");
  story.WriteDetail("002", "alternate");
  engine.Start();
  Take(0);
  EXPECT_EQ(messages, (std::vector<std::string>{"full event!!"}));
  EXPECT_EQ(window.memo(), "usual\r\n");
  EXPECT_EQ(engine.data_param(), EventTable());
}

TEST_F(MoveEngineTest, MissingMoveTableKeepsTheEventJustRecorded) {
  story.WriteMoveLines({"000,,000,,Go,001,004e,001,mend"});
  story.WriteDetail("000", "start");
  engine.Start();
  // The menu built by Start is still in memory, so the entry can be taken; the missing table is
  // noticed only when the move reads it.
  std::filesystem::remove(story.root() / "text/move/mo_000.txt");
  window.Select(0);
  try {
    engine.TakeEntry();
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.message(), kFileNotFound);
  }
  EXPECT_EQ(window.memo(), "start\r\n");
  EXPECT_EQ(window.names(), (Names{"Go"}));
  // The letter plays no part in the lookup: "004x" asks about the event that "004e" ended.
  EXPECT_TRUE(engine.data_param().EventEnded("004x"));
}

// Each move reads the files anew: edits show at the next move.
TEST_F(MoveEngineTest, NothingIsCachedBetweenMoves) {
  story.WriteMoveLines({"000,,000,,Again,000,none,000,mend"});
  story.WriteDetail("000", "one");
  engine.Start();
  story.WriteMoveLines({"000,,000,,Changed,000,none,000,mend"});
  story.WriteDetail("000", "two");
  // The entry taken is still Again, from the menu in memory; its target 000 is then looked up in
  // the rewritten table.
  Take(0);
  EXPECT_EQ(window.memo(), "two\r\n");
  EXPECT_EQ(window.names(), (Names{"Changed"}));
}

TEST_F(MoveEngineTest, BytesPassThroughUnchanged) {
  // The explicit lengths keep the zero byte, at which a plain literal would end the string. The
  // detail's 6 bytes become 8 on screen with the added CR LF.
  const std::string name("\x82\xA0\x00\x82\xA2 ", 6);
  story.WriteMoves("000,,\x82\xA0,," + name + ",001,none,001,mend\r\n");
  story.WriteDetail("\x82\xA0", std::string("\x82\xA0\0\r\n\xFF", 6));
  engine.Start();
  EXPECT_EQ(window.memo(), std::string("\x82\xA0\0\r\n\xFF\r\n", 8));
  EXPECT_EQ(window.names(), (Names{name}));
}

// Starting in a state gives the engine exactly what playing to it gives:
// the menu built with the events already ended, and the same event table.
TEST_F(MoveEngineTest, StartingInAStateIsPlayingToIt) {
  story.WriteMoveLines({
      "000,,000,,Take the key,001,003e,001,Knock,001, 01e,001,mend",
      "001,,001,,Open,002,003x,004,Ask,002, 01x,005,Leave,000,none,000,mend",
  });
  story.WriteDetail("000", "hall");
  story.WriteDetail("001", "door");
  struct Case {
    int taken;
    StartState state;
  };
  // A state is a move id and the keys of ended events, without their letters. Taking entry 0 ends
  // "003", so Open leads to 004 and Ask to 002; taking entry 1 ends " 01", so Open leads to 002
  // and Ask to 005.
  for (const Case& c : {Case{0, {"001", {"003"}}}, Case{1, {"001", {" 01"}}}}) {
    SCOPED_TRACE(c.taken);
    HeadlessWindow played_window;
    MoveEngine player(played_window, files);
    player.Start();
    played_window.Select(c.taken);
    player.TakeEntry();
    const MoveEngine::Menu played = player.data_menu();
    const EventTable events = player.data_param();
    const std::vector<std::string> names = played_window.names();

    HeadlessWindow fresh_window;
    MoveEngine fresh(fresh_window, files);
    fresh.StartIn(c.state);
    EXPECT_EQ(fresh.data_menu(), played);
    EXPECT_EQ(fresh.menu_count(), 3);
    EXPECT_EQ(fresh.data_param(), events);
    EXPECT_EQ(fresh_window.memo(), "door\r\n");
    EXPECT_EQ(fresh_window.names(), names);
  }
  // Event 3 sends Open to its alternate; ' 01' is the key slot 1 holds.
  MoveEngine started(window, files);
  started.StartIn({"001", {"003", " 01"}});
  EXPECT_EQ(started.data_menu()[0].move, "004");
  EXPECT_EQ(started.data_menu()[1].move, "005");
  EXPECT_EQ(started.data_param().slot(1).code, " 01");
  EXPECT_EQ(started.data_param().slot(3).code, "003");
}

// The start's state goes through the engine's own rules: an event above 10
// is the message box, and a move no record has shows nothing.
TEST_F(MoveEngineTest, StartingInAStateKeepsTheReadersRules) {
  story.WriteMoveLines({"000,,000,,Go,001,none,001,mend"});
  story.WriteDetail("000", "hall");
  engine.StartIn({"999", {"011"}});
  EXPECT_EQ(messages, (std::vector<std::string>{"full event!!"}));
  EXPECT_EQ(window.memo(), "Memo_desktop");
  EXPECT_EQ(engine.menu_count(), 0);
  EXPECT_EQ(engine.data_param(), EventTable());
  // A default state is move 000 with no event ended, so it shows what Start would.
  engine.StartIn(StartState{});
  EXPECT_EQ(window.memo(), "hall\r\n");
  EXPECT_EQ(window.names(), (Names{"Go"}));
}

}  // namespace
}  // namespace velmora
