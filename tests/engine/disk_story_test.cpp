/*
 * Exercises DiskStory against real files: each test builds its own temporary story, writes raw
 * bytes into it and reads them back as records, detail text or an error message. One helper
 * gathers the records handed to a callback, the other turns a raised IoError into its message, so
 * both results can be compared as plain values. The DiskStory is often made before the files it
 * reads, so a missing file shows up when it is read, not at construction.
 */
#include "engine/disk_story.h"
#include "engine/io_error.h"
#include "engine/line_reader.h"

#include "support/reader_messages.h"
#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::kFileNotFound;
using testing::kPathNotFound;

std::vector<std::string> RecordsOf(DiskStory& files, std::string_view id) {
  std::vector<std::string> records;
  // Each record arrives as a view, so it is copied into a string that can outlive the callback.
  files.ForEachRecord(id, [&](std::string_view r) { records.emplace_back(r); });
  return records;
}

// Only IoError is turned into text; another exception type passes through and fails the test. A
// call that raises nothing gives "(no error)", so an unexpected success shows up in the
// comparison.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const IoError& e) {
    return e.message();
  }
  return "(no error)";
}

TEST(DiskStory, FindsEveryRecordOfAnIdInFileOrder) {
  testing::TempStory story;
  story.WriteMoveLines({"000,a,1", "001,b,2", "000,c,3", " 000,d,4", "000", "0000,e", "", "000,f"});
  DiskStory files(story.work().string());
  // The id must equal the whole first field: " 000" and "0000" do not match, while a bare "000"
  // with no comma does.
  EXPECT_EQ(RecordsOf(files, "000"), (std::vector<std::string>{"000,a,1", "000,c,3", "000", "000,f"}));
  // An empty line is a record whose first field is empty, so the empty id finds it.
  EXPECT_EQ(RecordsOf(files, ""), (std::vector<std::string>{""}));
  EXPECT_TRUE(RecordsOf(files, "002").empty());
  EXPECT_TRUE(RecordsOf(files, "000,a").empty());  // no field holds a comma
}

TEST(DiskStory, DetailTextEndsEveryLineWithCrLf) {
  testing::TempStory story;
  // A lone CR ends a line and comes back as CR LF, but a lone LF is ordinary text: "a\nb" is one
  // line and gets a single CR LF at its end. The byte 1A ends the text, so "junk" is dropped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"abc", "abc\r\n"},
      {"abc\r\n", "abc\r\n"},
      {"a\rb\r\n\r\n", "a\r\nb\r\n\r\n"},
      {"a\nb", "a\nb\r\n"},
      {"a\r\n\x1A" "junk", "a\r\n"},
  };
  DiskStory files(story.work().string());
  for (const auto& [bytes, text] : cases) {
    // The same file is rewritten for each case under one DiskStory, so the text has to be read
    // anew at each call.
    story.WriteDetail("x", bytes);
    EXPECT_EQ(files.DetailText("x"), text) << "bytes '" << bytes << "'";
  }
  story.WriteDetail("5", "five");
  story.WriteDetail("005", "not this one");
  // Ids are names, not numbers: "5" and "005" belong to different files.
  EXPECT_EQ(files.DetailText("5"), "five\r\n");
}

TEST(DiskStory, ErrorsNameTheirCause) {
  testing::TempStory story;
  DiskStory files(story.work().string());
  auto scan = [&] { RecordsOf(files, "000"); };

  EXPECT_EQ(MessageOf(scan), kFileNotFound);
  EXPECT_EQ(MessageOf([&] { files.DetailText("000"); }), kFileNotFound);

  // A folder that bears the file's own name has a message of its own, apart from a missing file.
  std::filesystem::create_directory(story.root() / "text/move/mo_000.txt");
  EXPECT_EQ(MessageOf(scan), testing::kFolderAsFile);

  std::filesystem::remove_all(story.root() / "text/move");
  // With its folder gone, the same scan reports the path instead of the file.
  EXPECT_EQ(MessageOf(scan), kPathNotFound);

  // A file where a folder of the path should be.
  story.WriteFile("text/move", "not a folder");
  EXPECT_EQ(MessageOf(scan), kPathNotFound);

  std::filesystem::remove_all(story.root() / "text");
  EXPECT_EQ(MessageOf([&] { files.DetailText("000"); }), kPathNotFound);
}

// A NUL byte in a detail id must not cut the path short and open another file.
TEST(DiskStory, NulInDetailIdIsAMissingFile) {
  testing::TempStory story;
  // The decoy has the name that is left if the path stops at the NUL: dm_a, without the extension.
  story.WriteFile("text/detail_m/dm_a", "the wrong file");
  DiskStory files(story.work().string());
  // The explicit length keeps the NUL and what follows it; without it the string would end at "a".
  EXPECT_EQ(MessageOf([&] { files.DetailText(std::string("a\0.txt", 6)); }), kFileNotFound);
  const std::string cut = (story.root() / "text/detail_m/dm_a").string() + std::string("\0x", 2);
  EXPECT_EQ(MessageOf([&] { LineReader::Open(cut); }), kFileNotFound);
}

// Nothing is trimmed, padded or refused: an empty id still names a file, and the blanks around 5
// are part of the name.
TEST(DiskStory, DetailIdIsPutInByteForByte) {
  testing::TempStory story;
  story.WriteDetail("", "empty id");
  story.WriteDetail(" 5 ", "blanks");
  story.WriteDetail("\x82\xA0", "kana");
  DiskStory files(story.work().string());
  EXPECT_EQ(files.DetailText(""), "empty id\r\n");
  EXPECT_EQ(files.DetailText(" 5 "), "blanks\r\n");
  EXPECT_EQ(files.DetailText("\x82\xA0"), "kana\r\n");
}

}  // namespace
}  // namespace velmora
