#include "engine/whole_file.h"

#include "engine/io_error.h"

#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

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

// A pipe has no size ahead: it is read as a stream to its end.
TEST(WholeFile, ReadsAPipeToItsEnd) {
  const testing::TempStory story;
  const std::string fifo = (story.root() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string bytes(200000, 'x');
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    for (std::size_t done = 0; fd >= 0 && done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (fd >= 0) ::close(fd);
  });
  const WholeFile file = WholeFile::Read(fifo);
  writer.join();
  EXPECT_EQ(file.bytes(), bytes);
}

// The reader's messages for a file that is missing, a folder, or a path with a NUL.
TEST(WholeFile, FailsAsTheReaderWould) {
  const testing::TempStory story;
  const std::string missing = (story.root() / "none.txt").string();
  EXPECT_EQ(ErrorOf(missing), IoError::FromErrno(ENOENT, missing).message());
  const std::string folder = story.root().string();
  EXPECT_EQ(ErrorOf(folder), IoError::FromErrno(EISDIR, folder).message());
  story.WriteFile("a", "bytes");
  const std::string cut = (story.root() / "a").string() + std::string(1, '\0') + "b";
  EXPECT_EQ(ErrorOf(cut), IoError::FromErrno(ENOENT, cut).message());
}

}  // namespace
}  // namespace velmora
