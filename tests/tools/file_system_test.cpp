// The tools' one file interface, alike on every platform: a story's CP932
// bytes name the same file for each of its calls and for the engine, in a
// folder with a Japanese name, and in a path longer than MAX_PATH.
#include "tools/cli/file_system.h"

#include "engine/disk_story.h"
#include "engine/memory_story.h"
#include "engine/whole_file.h"
#include "tools/cli/output_file.h"
#include "tools/cli/tool_options.h"

#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// 物語, 表 (its second byte is 0x5C, a backslash in ASCII) and 灯台, in CP932.
constexpr char kFolder[] = "\x95\xA8\x8C\xEA";
constexpr char kFile[] = "\x95\x5C.txt";
constexpr char kDetailId[] = "\x93\x94\x91\xE4";

// The folder and file as every other program finds them: on Windows by
// their characters, elsewhere by the bytes themselves.
fs::path OthersName(const fs::path& root) {
#ifdef _WIN32
  return root / L"\u7269\u8A9E" / L"\u8868.txt";
#else
  return root / kFolder / kFile;
#endif
}

std::string ReadAll(const std::string& path) {
  int error = 0;
  const int fd = OpenToRead(path, error);
  if (fd < 0) return "cannot open: " + std::to_string(error);
  std::string bytes;
  char block[4096];
  for (long n; (n = ReadSome(fd, block, sizeof block, error)) > 0;) bytes.append(block, static_cast<std::size_t>(n));
  CloseFile(fd);
  return bytes;
}

::testing::AssertionResult Write(const std::string& path, std::string_view bytes) {
  ReplacingFile file(path);
  if (file.fd() >= 0 && WriteAll(file.fd(), bytes) == 0 && file.Commit()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << file.Why();
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileSystem, AJapaneseFolderAndFileAreOneFileForEveryCall) {
  const testing::TempStory scratch;
  const std::string folder = PathIn(scratch.root().string(), kFolder);
  ASSERT_EQ(MakeFolders(PathIn(folder, "run")), 0);
  const std::string file = PathIn(folder, kFile);
  ASSERT_TRUE(Write(file, "old\r\n"));
  ASSERT_TRUE(Write(file, "new\r\n")) << "replaced";

  EXPECT_TRUE(fs::is_regular_file(OthersName(scratch.root())));
  EXPECT_EQ(LookUp(folder).kind, FileKind::kFolder);
  EXPECT_EQ(LookUp(file).kind, FileKind::kRegular);
  int error = 0;
  EXPECT_EQ(Sorted(FolderNames(folder, error)), (std::vector<std::string>{"run", kFile})) << "no temporary file left";
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ReadAll(file), "new\r\n");
  EXPECT_EQ(WholeFile::Read(file).bytes(), "new\r\n") << "the engine's reading of the same path";
  const std::string real = RealPath(file, error);
  EXPECT_TRUE(real.ends_with(kFile) && real.find(kFolder) != std::string::npos) << real;
  EXPECT_EQ(LookUp(real).identity, LookUp(file).identity);
}

// A story in such a folder is read and kept as any other: its files are
// known as the story's whatever the spelling (on Windows, whatever the case).
TEST(FileSystem, AStoryInAJapaneseFolderIsReadAndKept) {
  const testing::TempStory scratch;
  const std::string root = PathIn(scratch.root().string(), kFolder);
  ASSERT_EQ(MakeFolders(root + "/text/move"), 0);
  ASSERT_EQ(MakeFolders(root + "/text/detail_m"), 0);
  ASSERT_EQ(MakeFolders(root + "/run"), 0);
  ASSERT_TRUE(Write(root + "/text/move/mo_000.txt", "000,," + std::string(kDetailId) + ",,mend\r\n"));
  ASSERT_TRUE(Write(root + "/text/detail_m/dm_" + kDetailId + ".txt", "\x8C\xF5\r\n"));

  const DiskStory disk(root + "/run");
  MemoryStory story(disk);
  ASSERT_TRUE(story.table_opened());
  EXPECT_EQ(story.table().size(), 1u);
  EXPECT_EQ(story.DetailText(kDetailId), "\x8C\xF5\r\n");
  const OutputRules rules = StoryOutputRules(disk, &story.table());
  EXPECT_EQ(rules.story_files.size(), 2u);
  EXPECT_EQ(PlaceOutput(root + "/text/move/mo_000.txt", rules).refusal, kInsideStoryText);
#ifdef _WIN32
  EXPECT_EQ(PlaceOutput(root + "/TEXT/Move/MO_000.TXT", rules).refusal, kInsideStoryText);
#endif
  EXPECT_EQ(PlaceOutput(root + "/run/map.svg", rules).refusal, "");
}

// Past MAX_PATH's 260 characters a path still names its file, for the
// tools and for the engine alike.
TEST(FileSystem, APathPastMaxPathNamesItsFile) {
  const testing::TempStory scratch;
  std::string folder = scratch.root().string();
  for (int i = 0; i < 5; ++i) folder = PathIn(folder, std::string(60, static_cast<char>('a' + i)));
  ASSERT_GT(folder.size(), 300u);
  ASSERT_EQ(MakeFolders(PathIn(folder, "text/move")), 0);
  ASSERT_EQ(MakeFolders(PathIn(folder, "run")), 0);
  EXPECT_EQ(LookUp(folder).kind, FileKind::kFolder);
  EXPECT_TRUE(UsableFolder("test", PathIn(folder, "run")));
  const std::string table = PathIn(folder, "text/move/mo_000.txt");
  ASSERT_TRUE(Write(table, "000,,000,,mend\r\n"));
  EXPECT_EQ(ReadAll(table), "000,,000,,mend\r\n");
  const DiskStory disk(PathIn(folder, "run"));
  const MemoryStory story(disk);
  EXPECT_TRUE(story.table_opened() && !story.table_error());
  EXPECT_EQ(story.table().size(), 1u);
  int error = 0;
  EXPECT_EQ(LookUp(RealPath(table, error)).identity, LookUp(table).identity) << error;
}

}  // namespace
}  // namespace velmora
