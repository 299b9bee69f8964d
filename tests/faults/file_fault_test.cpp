// Story files that fail to open or read, or change under the reader: every
// move shows the error the cause names and leaves the screen as it was, and
// the next move works once the files are right again.
#include "engine/disk_story.h"
#include "engine/headless_window.h"
#include "engine/move_engine.h"

#include "faults/fault_support.h"
#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr char kIsAFolderBox[] = "I/O \xB4\xD7\xB0 (21)";  // EISDIR, and no full stop after ")"

class FileFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    story.WriteMoveLines({"000,,000,,on,001,none,001,mend", "001,,001,,back,000,none,000,mend"});
    story.WriteDetail("000", "zero");
    story.WriteDetail("001", "one");
  }

  // The state after Start, for checking that a failed move changed nothing.
  testing::Shown Started() {
    engine.Start();
    EXPECT_EQ(window.memo(), "zero\r\n");
    return testing::Shown::Of(window, engine);
  }
  // Selects entry 1; a move that fails must leave the screen as it is now,
  // the picked name still showing.
  testing::Shown Picked() {
    window.Select(0);
    return Now();
  }
  std::string Take() {
    return testing::ErrorBoxOf([&] { engine.TakeEntry(); });
  }
  std::string TakeFirst() {
    window.Select(0);
    return Take();
  }
  testing::Shown Now() const { return testing::Shown::Of(window, engine); }

  testing::TempStory story;
  DiskStory files{story.work().string()};
  HeadlessWindow window;
  MoveEngine engine{window, files};
};

// Runs `body` in a forked child and returns what it returned; `drop` runs in
// the child first, to take away rights the parent keeps. The child ends with
// _exit so that nothing of the parent's is torn down twice.
std::string InChild(const std::function<void()>& drop, const std::function<std::string()>& body) {
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    std::string result;
    try {
      drop();
      result = body();
    } catch (const std::exception& e) {
      result = std::string("child failed: ") + e.what();
    }
    ssize_t ignored = ::write(out[1], result.data(), result.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(out[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (child did not exit cleanly)";
  return result;
}

TEST_F(FileFaultTest, FolderWhereAFileShouldBe) {
  Started();
  const auto before = Picked();
  fs::remove(story.root() / "text/detail_m/dm_001.txt");
  fs::create_directory(story.root() / "text/detail_m/dm_001.txt");
  EXPECT_EQ(Take(), kIsAFolderBox);
  EXPECT_EQ(Now(), before);

  fs::remove(story.root() / "text/move/mo_000.txt");
  fs::create_directory(story.root() / "text/move/mo_000.txt");
  EXPECT_EQ(Take(), kIsAFolderBox);
  EXPECT_EQ(Now(), before);

  fs::remove(story.root() / "text/move/mo_000.txt");
  fs::remove(story.root() / "text/detail_m/dm_001.txt");
  SetUp();
  EXPECT_EQ(TakeFirst(), "");
  EXPECT_EQ(window.memo(), "one\r\n");
}

// Special files in a story's place never make the reader wait: a pipe, with
// a writer or without, and a device that never ends give an I/O error box,
// and the screen stays; so does a "regular" file that reads forever.
TEST_F(FileFaultTest, SpecialFilesNeverBlockTheReader) {
  Started();
  Picked();
  const fs::path detail = story.root() / "text/detail_m/dm_001.txt";
  const std::string would_wait = "I/O \xB4\xD7\xB0 (" + std::to_string(EAGAIN) + ")";
  const std::string too_large = "I/O \xB4\xD7\xB0 (" + std::to_string(EFBIG) + ")";
  fs::remove(detail);
  ASSERT_EQ(::mkfifo(detail.c_str(), 0600), 0);
  const auto again = Now();
  EXPECT_EQ(Take(), would_wait);
  EXPECT_EQ(Now(), again);

  int writer[2];
  ASSERT_EQ(::pipe(writer), 0);
  fs::remove(detail);
  fs::create_symlink("/proc/self/fd/" + std::to_string(writer[0]), detail);
  EXPECT_EQ(Take(), would_wait);
  EXPECT_EQ(Now(), again);
  ::close(writer[0]);
  ::close(writer[1]);

  for (const char* endless : {"/dev/zero", "/proc/self/pagemap"}) {
    fs::remove(detail);
    fs::create_symlink(endless, detail);
    EXPECT_EQ(Take(), too_large) << endless;
    EXPECT_EQ(Now(), again) << endless;
  }

  // The move table as a pipe with no writer: the move fails as the detail text does.
  fs::remove(story.root() / "text/move/mo_000.txt");
  ASSERT_EQ(::mkfifo((story.root() / "text/move/mo_000.txt").c_str(), 0600), 0);
  EXPECT_EQ(Take(), would_wait);
  EXPECT_EQ(Now(), again);
  fs::remove(story.root() / "text/move/mo_000.txt");
  fs::create_symlink("/proc/self/pagemap", story.root() / "text/move/mo_000.txt");
  EXPECT_EQ(Take(), too_large);
  EXPECT_EQ(Now(), again);
}

TEST_F(FileFaultTest, MissingFolders) {
  Started();
  const auto before = Picked();
  fs::rename(story.root() / "text/detail_m", story.root() / "text/away");
  EXPECT_EQ(Take(), testing::kPathNotFoundBox);
  EXPECT_EQ(Now(), before);

  fs::rename(story.root() / "text", story.root() / "gone");
  EXPECT_EQ(Take(), testing::kPathNotFoundBox);
  EXPECT_EQ(Now(), before);

  fs::rename(story.root() / "gone", story.root() / "text");
  fs::rename(story.root() / "text/away", story.root() / "text/detail_m");
  EXPECT_EQ(TakeFirst(), "");
  EXPECT_EQ(window.memo(), "one\r\n");
}

// Root reads every file, so the child gives up root before it tries.
void DropToNobody() {
  if (::geteuid() != 0) return;
  if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
    throw std::runtime_error("cannot drop to nobody");
  }
}

TEST_F(FileFaultTest, UnreadableFiles) {
  // The folders must stay open to the child.
  for (const char* folder : {"", "text", "text/move", "text/detail_m", "work"}) {
    fs::permissions(story.root() / folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
  }
  for (const char* file : {"text/move/mo_000.txt", "text/detail_m/dm_000.txt", "text/detail_m/dm_001.txt"}) {
    fs::permissions(story.root() / file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  fs::permissions(story.root() / "text/detail_m/dm_001.txt", fs::perms::none);

  const std::string seen = InChild(DropToNobody, [&] {
    std::string log;
    engine.Start();
    const auto before = Picked();
    log += "[" + Take() + "]";  // the detail text is unreadable
    log += Now() == before ? " kept" : " changed";
    return log;
  });
  EXPECT_EQ(seen, "[" + testing::kAccessDeniedBox + "] kept");

  fs::permissions(story.root() / "text/move/mo_000.txt", fs::perms::none);
  const std::string table = InChild(DropToNobody, [&] {
    std::string log = "[" + testing::ErrorBoxOf([&] { engine.Start(); }) + "]";
    log += window.memo() == "Memo_desktop" && window.names().empty() ? " kept" : " changed";
    return log;
  });
  EXPECT_EQ(table, "[" + testing::kAccessDeniedBox + "] kept");
}

// Fills every free descriptor below a low limit, and gives them back one by one.
class DescriptorHog {
 public:
  DescriptorHog() {
    const rlimit low{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) throw std::runtime_error("setrlimit failed");
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) held_.push_back(fd);
    if (errno != EMFILE) throw std::runtime_error("expected EMFILE");
  }
  void Release(std::size_t count) {
    for (; count > 0 && !held_.empty(); --count) {
      ::close(held_.back());
      held_.pop_back();
    }
  }

 private:
  std::vector<int> held_;
};

TEST_F(FileFaultTest, TooManyOpenFiles) {
  const std::string seen =
      InChild([] {},
              [&] {
                engine.Start();
                const auto before = Picked();
                std::string log;
                // UBSan's type check needs a free descriptor the first time it meets a
                // class; let it meet a thrown IoError while there are some.
                DiskStory nowhere((story.root() / "nowhere").string());
                log += testing::ErrorBoxOf([&] { nowhere.DetailText("x"); }) == testing::kPathNotFoundBox ? "" : "?";
                DescriptorHog hog;
                log += "[" + Take() + "]";  // the move table cannot be opened
                log += Now() == before ? " kept" : " changed";
                hog.Release(1);
                log += " [" + Take() + "]";  // the table opens, its detail text cannot
                log += Now() == before ? " kept" : " changed";
                hog.Release(1);
                log += " [" + TakeFirst() + "] " + window.memo();
                return log;
              });
  const std::string& box = testing::kTooManyOpenFilesBox;
  EXPECT_EQ(seen, "[" + box + "] kept [" + box + "] kept [] one\r\n");
}

TEST_F(FileFaultTest, MoveTableChangesBetweenMoves) {
  Started();

  // Rewritten: the next move reads the new table.
  story.WriteMoveLines({"001,,000,,new,000,none,000,mend"});
  EXPECT_EQ(TakeFirst(), "");
  EXPECT_EQ(window.memo(), "zero\r\n");
  EXPECT_EQ(window.names(), std::vector<std::string>{"new"});

  // Truncated to nothing: no record is found and nothing changes.
  story.WriteMoves("");
  auto before = Picked();
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(Now(), before);

  // Cut inside a record's end mark: what is left is a record without one.
  story.WriteMoves("000,,001,,on,001,none,001,me");
  EXPECT_EQ(TakeFirst(), "");
  EXPECT_EQ(window.memo(), "one\r\n");
  ASSERT_EQ(window.names().size(), 10u);
  EXPECT_EQ(window.names()[1], "me");
  EXPECT_EQ(window.names()[2], "last");

  // Deleted: the error, then the restored table works again.
  fs::remove(story.root() / "text/move/mo_000.txt");
  before = Picked();
  EXPECT_EQ(Take(), testing::kFileNotFoundBox);
  EXPECT_EQ(Now(), before);
  SetUp();
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(window.memo(), "one\r\n");
  EXPECT_EQ(window.names(), std::vector<std::string>{"back"});
}

// Another program cuts the table short while a move is still reading it.
class TruncatingWindow : public HeadlessWindow {
 public:
  void SetMemoText(std::string_view text) override {
    HeadlessWindow::SetMemoText(text);
    if (!table.empty()) fs::resize_file(std::exchange(table, {}), 0);
  }
  fs::path table;
};

TEST(FileFaultMidMove, TableTruncatedDuringAScan) {
  testing::TempStory story;
  // Two records of move 000, the second one far beyond the first read block.
  std::string table = "000,,first,,a,000,none,000,mend\r\n";
  table += std::string(1 << 20, 'p') + "\r\n000,,second,,b,000,none,000,mend\r\n";
  story.WriteMoves(table);
  story.WriteDetail("first", "1");
  story.WriteDetail("second", "2");
  DiskStory files(story.work().string());
  TruncatingWindow window;
  window.table = story.root() / "text/move/mo_000.txt";
  MoveEngine engine(window, files);

  EXPECT_EQ(testing::ErrorBoxOf([&] { engine.Start(); }), "");
  EXPECT_EQ(window.memo(), "1\r\n");
  EXPECT_EQ(window.names(), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace velmora
