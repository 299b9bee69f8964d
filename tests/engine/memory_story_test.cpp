#include "engine/memory_story.h"
#include "engine/disk_story.h"
#include "engine/io_error.h"

#include "support/reader_messages.h"
#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

// What a story answers for one id: the records visited, then the error if any.
std::vector<std::string> Answer(Story& files, std::string_view id) {
  std::vector<std::string> seen;
  try {
    files.ForEachRecord(id, [&](std::string_view r) { seen.emplace_back(r); });
  } catch (const IoError& e) {
    seen.push_back("error: " + e.message());
  }
  return seen;
}

std::string DetailAnswer(Story& files, std::string_view id) {
  try {
    return files.DetailText(id);
  } catch (const IoError& e) {
    return "error: " + e.message();
  }
}

TEST(MemoryStory, AnswersAsTheFilesDo) {
  // Enough ids that the index grows and probes past taken slots, each id
  // with several records spread through the table.
  std::string many;
  for (int i = 0; i < 300; ++i) many += std::to_string(i % 97) + ",r" + std::to_string(i) + "\r\n";
  const std::vector<std::string> tables = {
      "",
      "000,a,1\r\n001,b,2\r\n000,c,3\r\n 000,d\r\n\r\n000\r\n0000,x\r\n",
      "000,a\n001,b\n",
      "000,a\r\n\x1A"
      "000,b\r\n",
      "\xEF\xBB\xBF"
      "000,bom\r\n000,plain",
      many,
  };
  const std::vector<std::string> ids = {"000", "001", "", " 000", "0000", "002", "000,a", "5", "96", "97"};
  for (const auto& table : tables) {
    testing::TempStory story;
    story.WriteMoves(table);
    story.WriteDetail("1", "one\r\ntwo");
    DiskStory disk(story.work().string());
    MemoryStory from_disk(disk);
    MemoryStory from_bytes(table, {{"1", "one\r\ntwo"}});
    MemoryStory from_disk_in_parts(disk, 3);
    for (const auto& id : ids) {
      const auto expected = Answer(disk, id);
      EXPECT_EQ(Answer(from_disk, id), expected) << "table '" << table << "' id '" << id << "'";
      EXPECT_EQ(Answer(from_bytes, id), expected) << "table '" << table << "' id '" << id << "'";
      EXPECT_EQ(Answer(from_disk_in_parts, id), expected) << "table '" << table << "' id '" << id << "'";
    }
    for (const char* id : {"1", "2", ""}) {
      EXPECT_EQ(DetailAnswer(from_disk, id), DetailAnswer(disk, id)) << id;
      EXPECT_EQ(DetailAnswer(from_bytes, id), DetailAnswer(disk, id)) << id;
    }
  }
}

// Moving the story keeps its table's views on its own bytes, short tables included.
TEST(MemoryStory, KeepsItsTableWhenMoved) {
  MemoryStory first("000,a\r\n", {});
  MemoryStory moved = std::move(first);
  EXPECT_EQ(Answer(moved, "000"), (std::vector<std::string>{"000,a"}));
  EXPECT_EQ(moved.table().line(0), "000,a");
}

TEST(MemoryStory, KeepsTheTablesErrorAndReadsFilesOnce) {
  testing::TempStory story;
  DiskStory disk(story.work().string());
  MemoryStory missing(disk);
  EXPECT_EQ(Answer(missing, "000"), Answer(disk, "000"));
  EXPECT_FALSE(missing.table_opened());

  std::filesystem::create_directory(story.root() / "text/move/mo_000.txt");
  MemoryStory unreadable(disk);
  EXPECT_EQ(Answer(unreadable, "000"), (std::vector<std::string>{"error: " + testing::kFolderAsFile}));

  std::filesystem::remove(story.root() / "text/move/mo_000.txt");
  story.WriteMoves("000,,1\r\n");
  story.WriteDetail("1", "first");
  MemoryStory once(disk);
  EXPECT_EQ(once.DetailText("1"), "first\r\n");
  story.WriteDetail("1", "rewritten");
  story.WriteMoves("");
  EXPECT_EQ(once.DetailText("1"), "first\r\n");
  EXPECT_EQ(Answer(once, "000"), (std::vector<std::string>{"000,,1"}));
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(MemoryStory, AsksItsDetailSourceOncePerId) {
  std::map<std::string, int> asked;
  std::string text = "line\nwith an LF\r\nsecond";
  MemoryStory story(
      [&](std::string_view id) -> std::string {
        ++asked[std::string(id)];
        if (id == "gone") throw IoError(IoCause::kFileNotFound, ENOENT, "dm_gone.txt");
        return text;
      },
      "000,,x,,mend\r\n");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(DetailAnswer(story, "x"), "line\nwith an LF\r\nsecond\r\n");
    EXPECT_EQ(DetailAnswer(story, "gone"), "error: " + IoError(IoCause::kFileNotFound, ENOENT, "").message());
  }
  EXPECT_EQ(asked, (std::map<std::string, int>{{"gone", 1}, {"x", 1}}));
  EXPECT_EQ(Answer(story, "000"), std::vector<std::string>{"000,,x,,mend"});

  // Told to read a text again, it asks for that one alone, once more.
  text = "edited";
  story.Reread("x");
  story.Reread("never asked");
  for (int round = 0; round < 2; ++round) EXPECT_EQ(DetailAnswer(story, "x"), "edited\r\n");
  EXPECT_NE(DetailAnswer(story, "gone").find("error: "), std::string::npos);
  EXPECT_EQ(asked, (std::map<std::string, int>{{"gone", 1}, {"x", 2}}));
}

// An editor's bytes, shared, are indexed where they are and kept while the
// story lives, whoever else lets them go.
TEST(MemoryStory, IndexesSharedBytesWhereTheyAre) {
  auto bytes = std::make_shared<std::string>("000,,1\r\n001,,2\r\n000,,3\r\n");
  const char* at = bytes->data();
  MemoryStory story([](std::string_view) -> std::string { return "text"; },
                    std::shared_ptr<const std::string>(bytes));
  const std::weak_ptr<std::string> kept = bytes;
  bytes.reset();
  EXPECT_FALSE(kept.expired());
  EXPECT_EQ(story.table().bytes().data(), at);
  EXPECT_EQ(Answer(story, "000"), (std::vector<std::string>{"000,,1", "000,,3"}));
  EXPECT_EQ(DetailAnswer(story, "2"), "text\r\n");
  MemoryStory moved = std::move(story);
  EXPECT_EQ(Answer(moved, "001"), std::vector<std::string>{"001,,2"});
}

// A table as a reading left it answers as that reading would have: not
// opened, it raises its error at once; read only in part, every move visits
// what was read, then raises the error.
TEST(MemoryStory, ATableReadInPartRaisesItsError) {
  const IoError denied(IoCause::kAccessDenied, EACCES, "mo_000.txt");
  const IoError too_large(IoCause::kOther, EFBIG, "mo_000.txt");
  const MemoryStory::DetailSource none = [](std::string_view) -> std::string { return {}; };
  MemoryStory shut(none, "", false, denied);
  EXPECT_FALSE(shut.table_opened());
  EXPECT_EQ(Answer(shut, "000"), std::vector<std::string>{"error: " + denied.message()});
  MemoryStory cut(none, "000,,x,,mend\r\n", true, too_large);
  EXPECT_TRUE(cut.table_opened());
  EXPECT_EQ(Answer(cut, "000"), (std::vector<std::string>{"000,,x,,mend", "error: " + too_large.message()}));
  EXPECT_EQ(Answer(cut, "404"), std::vector<std::string>{"error: " + too_large.message()});
}

}  // namespace
}  // namespace velmora
