#include "engine/detail_text.h"

#include "engine/disk_story.h"
#include "engine/io_error.h"
#include "engine/memory_story.h"

#include "support/reader_messages.h"
#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr std::size_t kLimit = kDetailTextLimit;

// What a story shows for detail id "1": its text, or the error box's message.
std::string Shown(Story& story) {
  try {
    return story.DetailText("1");
  } catch (const Error& e) {
    return "error: " + e.message();
  }
}

// Made when its case runs: the cases together would take much memory.
using Bytes = std::string (*)();

struct BoundCase {
  const char* what;
  Bytes bytes;
  Bytes shown;              // the text as shown, when it is
  std::string shown_bytes;  // the size the box gives, when it is not
};

// The bound is on the text as shown, CR LF added to every line, and every
// reading of a detail text keeps it: from the files, read into memory, from
// bytes, alike.
TEST(DetailText, OneBoundForEveryReading) {
  const std::vector<BoundCase> cases = {
      {"an empty file", [] { return std::string(); }, [] { return std::string(); }, ""},
      {"one line at the bound, its CR LF added", [] { return std::string(kLimit - 2, 'x'); },
       [] { return std::string(kLimit - 2, 'x') + "\r\n"; }, ""},
      {"a byte past it", [] { return std::string(kLimit - 1, 'x'); }, nullptr, "16,777,217"},
      {"lone CRs, each shown as CR LF", [] { return std::string(kLimit / 2, '\r'); },
       [] {
         std::string s;
         for (std::size_t i = 0; i < kLimit / 2; ++i) s += "\r\n";
         return s;
       },
       ""},
      {"one lone CR more: half the bound on disk, past it as shown", [] { return std::string(kLimit / 2 + 1, '\r'); },
       nullptr, "16,777,218"},
      {"what follows a Ctrl-Z is not shown",
       [] { return std::string(kLimit - 2, 'x') + "\x1A" + std::string(kLimit, 'y'); },
       [] { return std::string(kLimit - 2, 'x') + "\r\n"; }, ""},
      {"far past it, counted to the end",
       [] { return std::string(3 * kLimit, 'x') + "\r\n" + std::string(kLimit, 'z'); }, nullptr, "67,108,868"},
  };
  for (const BoundCase& c : cases) {
    testing::TempStory story;
    story.WriteMoveLines({"000,,1,,mend"});
    const std::string bytes = c.bytes();
    story.WriteDetail("1", bytes);
    DiskStory disk(story.work().string());
    MemoryStory read(disk);
    MemoryStory from_bytes(std::string("000,,1,,mend"), {{"1", bytes}});
    MemoryStory from_source([&](std::string_view) { return ShownDetailText(bytes); }, std::string("000,,1,,mend"));
    const std::string expected = c.shown ? c.shown() : "error: " + testing::TooLong(c.shown_bytes);
    EXPECT_TRUE(Shown(disk) == expected) << c.what;
    EXPECT_TRUE(Shown(read) == expected) << c.what;
    EXPECT_TRUE(Shown(from_bytes) == expected) << c.what;
    EXPECT_TRUE(Shown(from_source) == expected) << c.what;
    const MemoryStory::DetailStatus status = read.Status("1");
    EXPECT_EQ(status.shown(), c.shown != nullptr) << c.what;
    if (!status.shown()) {
      EXPECT_EQ(status.Message(), testing::TooLong(c.shown_bytes)) << c.what;
    }
  }
}

// A page too long to show is a failure of its own: the files' errors still come first.
TEST(DetailText, FilesThatCannotBeReadKeepTheirErrors) {
  testing::TempStory story;
  DiskStory disk(story.work().string());
  MemoryStory read(disk);
  EXPECT_EQ(Shown(disk), "error: " + testing::kFileNotFound);
  EXPECT_EQ(Shown(read), "error: " + testing::kFileNotFound);
  EXPECT_EQ(read.Status("1").Message(), testing::kFileNotFound);
}

TEST(DetailText, TheShownTextIsTheLinesWithTheirLineEnds) {
  EXPECT_EQ(ShownDetailText(std::string_view("a\rb\r\nc\nd\x1A" "e")), "a\r\nb\r\nc\nd\r\n");
  EXPECT_EQ(ShownDetailText(std::string_view("\r\n")), "\r\n");
  EXPECT_EQ(DetailTextTooLong(kLimit + 1).shown_bytes(), kLimit + 1);
}

}  // namespace
}  // namespace velmora
