// The one way the author tools write a file: whole or not at all, over a
// regular file only, keeping what it replaces as it was in all but its bytes.
#include "tools/cli/output_file.h"

#include "engine/disk_story.h"
#include "engine/move_table.h"

#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The names in `folder`, hidden ones (the temporary files) included.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool Write(ReplacingFile& file, std::string_view bytes) {
  return file.fd() >= 0 && ::write(file.fd(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
         file.Commit();
}

TEST(ReplacingFile, ANewFileHasTheModeAnyNewFileWouldHave) {
  const testing::TempStory scratch;
  const fs::path out = scratch.root() / "out/new.txt";
  fs::create_directories(out.parent_path());
  const mode_t mask = ::umask(022);
  ReplacingFile file(out.string());
  EXPECT_TRUE(Write(file, "new")) << file.Why();
  ::umask(mask);
  EXPECT_EQ(Slurp(out), "new");
  EXPECT_EQ(ModeOf(out), 0644u);
  EXPECT_EQ(Names(out.parent_path()), std::vector<std::string>{"new.txt"});
}

// A file replaced keeps its mode; through a link, the link's target is
// replaced and the link stays a link, unless the rules take no links.
TEST(ReplacingFile, AFileReplacedKeepsItsModeAndItsLinks) {
  const testing::TempStory scratch;
  const fs::path folder = scratch.root() / "out";
  fs::create_directories(folder);
  std::ofstream(folder / "old.txt") << "old";
  ::chmod((folder / "old.txt").c_str(), 0640);
  fs::create_symlink("old.txt", folder / "link.txt");

  ReplacingFile through((folder / "link.txt").string());
  EXPECT_TRUE(Write(through, "new")) << through.Why();
  EXPECT_TRUE(fs::is_symlink(folder / "link.txt"));
  EXPECT_EQ(Slurp(folder / "old.txt"), "new");
  EXPECT_EQ(ModeOf(folder / "old.txt"), 0640u);

  OutputRules no_links;
  no_links.follow_links = false;
  ReplacingFile refused((folder / "link.txt").string(), no_links);
  EXPECT_EQ(refused.fd(), -1);
  EXPECT_EQ(refused.Why(), "cannot write '" + (folder / "link.txt").string() + "': it is a symbolic link");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"link.txt", "old.txt"}));
}

// What took the target's place while the file was written is not replaced
// unless it too is a regular file.
TEST(ReplacingFile, ATargetThatBecameAPipeIsNotReplaced) {
  const testing::TempStory scratch;
  const fs::path out = scratch.root() / "out.txt";
  std::ofstream(out) << "old";
  ReplacingFile file(out.string());
  ASSERT_GE(file.fd(), 0) << file.Why();
  fs::remove(out);
  ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
  EXPECT_FALSE(Write(file, "new"));
  EXPECT_EQ(file.Why(), "cannot write '" + out.string() + "': it is no longer a regular file");
  EXPECT_TRUE(fs::is_fifo(out));
}

// SIGINT, SIGTERM and SIGHUP end the tool as they would, the temporary file gone.
TEST(ReplacingFile, AnInterruptRemovesTheTemporaryFile) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const testing::TempStory scratch;
    const fs::path folder = scratch.root() / "out";
    fs::create_directories(folder);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ReplacingFile file((folder / "page.html").string());
      if (file.fd() < 0 || ::write(file.fd(), "half", 4) != 4) ::_exit(3);
      ::raise(signal);
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
    EXPECT_EQ(Names(folder), std::vector<std::string>{}) << signal;
  }
}

// The story's own files are known by what they are, whatever name leads
// to them: a second hard link, a link out of text/, a link that leads to a
// file not made yet; the run's inputs likewise. Anything else is the author's.
TEST(OutputRules, TheStorysFilesAndTheRunsInputsAreKnownByWhatTheyAre) {
  testing::TempStory story;
  const fs::path out = story.root() / "out";
  fs::create_directories(out);
  story.WriteMoveLines({"000,,000,,a,001,none,001,mend", "001,,far,,mend", "002,,draft,,mend"});
  ASSERT_EQ(::link((story.root() / "text/move/mo_000.txt").c_str(), (out / "table.txt").c_str()), 0);
  std::ofstream(out / "page.txt") << "far away\r\n";
  fs::create_symlink(out / "page.txt", story.root() / "text/detail_m/dm_far.txt");
  fs::create_symlink(out / "draft.txt", story.root() / "text/detail_m/dm_draft.txt");
  std::ofstream(out / "input.txt") << "read\n";
  std::ofstream(out / "mine.txt") << "mine\n";

  const std::string table_bytes = Slurp(story.root() / "text/move/mo_000.txt");
  const MoveTable table(table_bytes);
  const DiskStory disk(story.work().string());
  OutputRules rules = StoryOutputRules(disk, &table);
  rules.inputs.push_back((story.root() / "in.txt").string());
  fs::create_symlink(out / "input.txt", story.root() / "in.txt");
  const struct {
    const char* file;
    const char* refusal;
  } cases[] = {
      {"table.txt", "it is the story's move table, which the reader reads"},
      {"page.txt", "it is a detail text the story's records name, which the reader reads"},
      {"draft.txt", "it is a detail text the story's records name, which the reader reads"},
      {"input.txt", "it is one of this run's own inputs"},
      {"mine.txt", ""},
      {"new.txt", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlaceOutput((out / c.file).string(), rules).refusal, c.refusal) << c.file;
    // With no story, each is the author's to write.
    EXPECT_EQ(PlaceOutput((out / c.file).string(), {}).refusal, "") << c.file;
  }
  EXPECT_FALSE(fs::exists(out / "draft.txt"));
}

// A log is added to, never replaced, and never through a link at its name.
TEST(AppendingFile, AddsToARegularFileOnly) {
  const testing::TempStory scratch;
  const fs::path log = scratch.root() / "server.log";
  std::ofstream(log) << "before\n";
  {
    AppendingFile file(log.string(), {});
    ASSERT_GE(file.fd(), 0) << file.Why();
    EXPECT_EQ(::write(file.fd(), "after\n", 6), 6);
    EXPECT_TRUE(file.Close());
  }
  EXPECT_EQ(Slurp(log), "before\nafter\n");
  fs::create_symlink(log, scratch.root() / "link.log");
  const AppendingFile link((scratch.root() / "link.log").string(), {});
  EXPECT_EQ(link.fd(), -1);
  EXPECT_EQ(link.refusal(), "it is a symbolic link");
  EXPECT_EQ(Slurp(log), "before\nafter\n");
}

}  // namespace
}  // namespace velmora
