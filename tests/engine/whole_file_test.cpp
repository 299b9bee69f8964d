#include "engine/whole_file.h"

#include "engine/io_error.h"

#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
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
TEST(WholeFile, ReadsSpecialFilesWithoutWaiting) {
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

// The reader's messages for a file that is missing, a folder, or a path with a NUL.
TEST(WholeFile, FailsAsTheReaderWould) {
  const testing::TempStory story;
  const std::string missing = (story.root() / "none.txt").string();
  EXPECT_EQ(ErrorOf(missing), IoError::FromSystem(ENOENT, missing).message());
  const std::string folder = story.root().string();
  EXPECT_EQ(ErrorOf(folder), IoError::FromSystem(EISDIR, folder).message());
  story.WriteFile("a", "bytes");
  const std::string cut = (story.root() / "a").string() + std::string(1, '\0') + "b";
  EXPECT_EQ(ErrorOf(cut), IoError::FromSystem(ENOENT, cut).message());
}

}  // namespace
}  // namespace velmora
