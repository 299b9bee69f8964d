#include "engine/whole_file.h"

#include "engine/io_error.h"

#include "support/reader_messages.h"
#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velmora {
namespace {

std::string ErrorOf(const std::string& path) {
  try {
    WholeFile::Read(path);
  } catch (const IoError& e) {
    return e.message();
  }
  return "no error";
}

// The bytes come back exactly, whatever the size: empty, small, and large
// enough to be read in parts, each part's edges included.
TEST(WholeFile, ReadsEveryByteAtEverySize) {
  const testing::TempStory story;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4097}, std::size_t{70} << 20}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4093) & 0xFF);
    story.WriteFile("file.bin", bytes);
    const WholeFile file = WholeFile::Read((story.root() / "file.bin").string());
    ASSERT_EQ(file.bytes().size(), size);
    EXPECT_TRUE(file.bytes() == bytes) << "size " << size;
  }
}

// Bytes shared with their owner are neither copied nor lost when moved.
TEST(WholeFile, SharedBytesStayWhereTheyAre) {
  const auto bytes = std::make_shared<const std::string>("000,,1\r\n");
  WholeFile first(bytes);
  const WholeFile moved = std::move(first);
  EXPECT_EQ(moved.bytes().data(), bytes->data());
  EXPECT_EQ(moved.bytes(), "000,,1\r\n");
  EXPECT_TRUE(first.bytes().empty());  // NOLINT(bugprone-use-after-move): a moved-from file holds nothing
  WholeFile owned(std::string("x"));
  owned = WholeFile(bytes);
  EXPECT_EQ(owned.bytes().data(), bytes->data());
}

// The reader's messages for a file that is missing, a folder, or a path with a NUL.
TEST(WholeFile, FailsAsTheReaderWould) {
  const testing::TempStory story;
  EXPECT_EQ(ErrorOf((story.root() / "none.txt").string()), testing::kFileNotFound);
  EXPECT_EQ(ErrorOf((story.root() / "none" / "none.txt").string()), testing::kPathNotFound);
  EXPECT_EQ(ErrorOf(story.root().string()), testing::kFolderAsFile);
  story.WriteFile("a", "bytes");
  EXPECT_EQ(ErrorOf((story.root() / "a").string() + std::string(1, '\0') + "b"), testing::kFileNotFound);
}

}  // namespace
}  // namespace velmora
