// The engine's file layer on POSIX: the system's numbers as the reader's
// causes, and files that are not regular files read without waiting.
#include "engine/disk_story.h"
#include "engine/io_error.h"
#include "engine/memory_story.h"
#include "engine/story_file.h"
#include "engine/whole_file.h"

#include "support/reader_messages.h"
#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

struct ErrnoCase {
  int error_number;
  std::string relative_path;  // below the story's root
  IoCause cause;
  std::string message;
};

TEST(PosixFiles, CauseAndMessageByErrno) {
  testing::TempStory story;
  const std::vector<ErrnoCase> cases = {
      {ENOENT, "text/move/mo_000.txt", IoCause::kFileNotFound, testing::kFileNotFound},
      {ENOENT, "text/nowhere/mo_000.txt", IoCause::kPathNotFound, testing::kPathNotFound},
      {ENOENT, "text/move/mo_000.txt/x", IoCause::kPathNotFound, testing::kPathNotFound},
      {ENOTDIR, "text/move/mo_000.txt/x", IoCause::kPathNotFound, testing::kPathNotFound},
      {EMFILE, "text/move/mo_000.txt", IoCause::kTooManyOpenFiles, testing::kTooManyOpenFiles},
      {ENFILE, "text/move/mo_000.txt", IoCause::kTooManyOpenFiles, testing::kTooManyOpenFiles},
      {EACCES, "text/move/mo_000.txt", IoCause::kAccessDenied, testing::kAccessDenied},
      {EPERM, "text/move/mo_000.txt", IoCause::kAccessDenied, testing::kAccessDenied},
      {EISDIR, "text/move", IoCause::kOther, testing::OtherIoError(21)},
      {EIO, "text/move/mo_000.txt", IoCause::kOther, testing::OtherIoError(5)},
      {ELOOP, "text/move/mo_000.txt", IoCause::kOther, testing::OtherIoError(40)},
  };
  for (const auto& c : cases) {
    const IoError error = IoError::FromSystem(c.error_number, (story.root() / c.relative_path).string());
    EXPECT_EQ(error.cause(), c.cause) << "errno " << c.error_number << " " << c.relative_path;
    EXPECT_EQ(error.error_number(), c.error_number);
    EXPECT_EQ(error.message(), c.message) << "errno " << c.error_number << " " << c.relative_path;
  }
}

std::string Shown(const std::function<std::string()>& read) {
  try {
    return read();
  } catch (const IoError& e) {
    return "error " + e.message();
  }
}

// A story folder copied from Windows keeps its texts' names in UTF-8: a CP932
// detail id finds the file of its own bytes first and, where there is none,
// the one of its UTF-8 name; the move table and ASCII ids are as ever.
TEST(PosixFiles, DetailIdsFindTheirUtf8Names) {
  testing::TempStory story;
  story.WriteMoveLines({"000,,000,,mend"});
  story.WriteFile("text/detail_m/dm_\u8868.txt", "utf-8 name");     // 表, from Windows
  story.WriteFile("text/detail_m/dm_\u3042.txt", "utf-8 name");     // あ
  story.WriteDetail("\x82\xA0", "cp932 name");                      // あ as the id's bytes
  story.WriteFile("text/detail_m/dm_\xEF\xBD\xB1.txt", "ｱ utf-8");  // ｱ, half-width
  // A Japanese folder inside the id: both names in UTF-8, or one of them.
  story.WriteFile("text/detail_m/dm_\u6D77/\u5CF6.txt", "both utf-8");     // 海/島
  story.WriteFile("text/detail_m/dm_\u5C71/\x8C\xCE.txt", "folder utf-8");  // 山/湖
  story.WriteFile("text/detail_m/dm_\x90\xEC/\u6CB3.txt", "file utf-8");    // 川/河
  const struct {
    std::string id;
    std::string outcome;
  } cases[] = {
      {"\x95\\", "utf-8 name\r\n"},    // 表, whose second byte is "\\"
      {"\x82\xA0", "cp932 name\r\n"},  // the id's own bytes first
      {"\xB1", "\xEF\xBD\xB1 utf-8\r\n"},
      {"\x82\xA2", "error " + testing::kFileNotFound},  // い: neither name
      {"\x80", "error " + testing::kFileNotFound},      // no CP932 character at all
      {"\x8A\x43/\x93\x87", "both utf-8\r\n"},
      {"\x8E\x52/\x8C\xCE", "folder utf-8\r\n"},
      {"\x90\xEC/\x89\xCD", "file utf-8\r\n"},
      {"\x8A\x43/\x82\xA2", "error " + testing::kFileNotFound},  // 海/い: the folder, but no file
  };
  DiskStory files(story.work().string());
  MemoryStory memory(files);
  for (const auto& c : cases) {
    EXPECT_EQ(Shown([&] { return files.DetailText(c.id); }), c.outcome) << c.id;
    EXPECT_EQ(Shown([&] { return memory.DetailText(c.id); }), c.outcome) << c.id;
  }
  const std::string table = (story.work() / "../text/move/mo_000.txt").string();
  EXPECT_EQ(FileSystemName(table), "");
  EXPECT_EQ(FileSystemName((story.work() / "../text/detail_m/dm_\x95\\.txt").string()),
            (story.work() / "../text/detail_m/dm_\u8868.txt").string());
}

// The working folder's own names are the file system's, UTF-8 already: they
// are kept as they stand while the id's are converted.
TEST(PosixFiles, AJapaneseWorkingFolderKeepsItsName) {
  testing::TempStory story;
  const std::string folder = "\u7269\u8A9E";  // 物語
  story.WriteFile(folder + "/text/move/mo_000.txt", "000,,\x95\\,,mend\r\n");
  story.WriteFile(folder + "/text/detail_m/dm_\u8868.txt", "front");
  std::filesystem::create_directories(story.root() / folder / "run");
  DiskStory files((story.root() / folder / "run").string());
  EXPECT_EQ(Shown([&] { return files.DetailText("\x95\\"); }), "front\r\n");
  EXPECT_EQ(Shown([&] { return files.DetailText("\x82\xA0"); }), "error " + testing::kFileNotFound);
}

// What a special file gives: its bytes, or the error it was read with.
std::string Outcome(const std::string& path) {
  try {
    const WholeFile file = WholeFile::Read(path);
    return std::string(file.bytes());
  } catch (const IoError& e) {
    return "error " + std::to_string(e.error_number());
  }
}

// A pipe holding `bytes`, whose writing end is closed unless `keep_writing`;
// the path opens it again as a story file would be opened.
struct Pipe {
  Pipe(std::string_view bytes, bool keep_writing) {
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    if (::write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("write");
    if (!keep_writing) {
      ::close(fds[1]);
      fds[1] = -1;
    }
  }
  ~Pipe() {
    for (const int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fds[0]); }
  int fds[2] = {-1, -1};
};

// A file that is not a regular file is read without ever waiting, up to its
// end or its first Ctrl-Z; one that never ends is cut off with "too large",
// and so is a "regular" file that says it is empty and reads forever. A pipe
// fails as a read that would wait, whether its writer is there or not, since
// what it holds depends on when that writer writes.
TEST(PosixFiles, ReadsSpecialFilesWithoutWaiting) {
  const std::string would_wait = "error " + std::to_string(EAGAIN);
  const std::string too_large = "error " + std::to_string(EFBIG);
  EXPECT_EQ(Outcome(Pipe(std::string(60000, 'x'), false).path()), would_wait);
  EXPECT_EQ(Outcome(Pipe("000,a", true).path()), would_wait);
  const testing::TempStory story;
  const std::string fifo = (story.root() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Outcome(fifo), would_wait);
  EXPECT_EQ(Outcome("/dev/zero"), too_large);
  const std::string endless = (story.root() / "endless").string();
  ASSERT_EQ(::symlink("/proc/self/pagemap", endless.c_str()), 0);
  EXPECT_EQ(Outcome(endless), too_large);
  const std::string random = Outcome("/dev/urandom");
  ASSERT_FALSE(random.empty());
  EXPECT_EQ(random.back(), '\x1A');
  EXPECT_EQ(random.find('\x1A'), random.size() - 1);
}

}  // namespace
}  // namespace velmora
