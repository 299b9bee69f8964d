#pragma once

// What the fuzz targets of the tools' own run functions share: the input laid
// out as a story on disk (tests/support/story_layout.h: the move table, and
// which detail texts it names exist and what they hold), in one folder this
// process keeps, and the standard streams a tool's run reads and writes.
#include "support/story_layout.h"
#include "support/temp_story.h"

#include "fuzz_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace velmora::fuzz {

// The folder every input of this process is laid out in.
inline const testing::TempStory& StoryRoot() {
  static const testing::TempStory root;
  return root;
}

// Lays the input out as a story and returns its working folder.
inline std::string LayOut(const std::uint8_t* data, std::size_t size) {
  const testing::TempStory& root = StoryRoot();
  testing::LayOutStory(std::string_view(reinterpret_cast<const char*>(data), size), root.root());
  std::filesystem::remove_all(root.root() / "out");
  std::filesystem::create_directory(root.root() / "out");
  return root.work().string();
}

// A folder beside the story for what a run writes; emptied for each input.
inline std::filesystem::path OutFolder() { return StoryRoot().root() / "out"; }

// For its lifetime, standard input reads `input`, and standard output and
// std::cerr go nowhere, as for a tool run with its streams redirected; what
// a sanitizer or a broken property says still reaches standard error.
class StandardStreams {
 public:
  explicit StandardStreams(std::string_view input = {}) {
    saved_err_ = std::cerr.rdbuf(&nowhere_);
    const std::filesystem::path in = StoryRoot().root() / "stdin";
    const int fd = ::open(in.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    VELMORA_FUZZ_CHECK(fd >= 0 && ::write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size()));
    ::close(fd);
    saved_in_ = ::dup(0);
    saved_out_ = ::dup(1);
    const int read_fd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    VELMORA_FUZZ_CHECK(read_fd >= 0 && null >= 0 && ::dup2(read_fd, 0) == 0 && ::dup2(null, 1) == 1);
    ::close(read_fd);
    ::close(null);
  }
  ~StandardStreams() {
    std::cerr.rdbuf(saved_err_);
    ::dup2(saved_in_, 0);
    ::dup2(saved_out_, 1);
    ::close(saved_in_);
    ::close(saved_out_);
  }
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

 private:
  struct Nowhere : std::streambuf {
    int overflow(int c) override { return c; }
  };
  Nowhere nowhere_;
  std::streambuf* saved_err_ = nullptr;
  int saved_in_ = -1;
  int saved_out_ = -1;
};

// A tool's exit status is one its --help names.
inline void CheckStatus(int status) { VELMORA_FUZZ_CHECK(status >= 0 && status <= 2); }

// Nothing is left half-written beside what a run wrote: no temporary file.
inline void CheckNoTemporaries() {
  for (const auto& entry : std::filesystem::directory_iterator(OutFolder())) {
    VELMORA_FUZZ_CHECK(!entry.path().filename().string().starts_with("."));
  }
}

}  // namespace velmora::fuzz
