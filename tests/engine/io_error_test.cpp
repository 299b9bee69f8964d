#include "engine/io_error.h"

#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace velmora {
namespace {

// The messages in CP932, as the reader is shown them.
const std::string kFileNotFound = "\xCC\xA7\xB2\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
const std::string kPathNotFound = "\x95s\x90\xB3\x82\xC8\xCC\xA7\xB2\xD9\x96\xBC\x82\xC5\x82\xB7";
const std::string kTooManyOpenFiles =
    "\xB5\xB0\xCC\xDF\xDD\x82\xB5\x82\xBD\xCC\xA7\xB2\xD9\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7";
const std::string kAccessDenied =
    "\xCC\xA7\xB2\xD9\x82\xD6\x82\xCC\xB1\xB8\xBE\xBD\x82\xAA\x8B\x91\x94\xDB\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD";

struct ErrnoCase {
  int error_number;
  std::string relative_path;  // below the story's root
  IoCause cause;
  std::string message;
};

TEST(IoError, CauseAndMessageByErrno) {
  testing::TempStory story;
  const std::vector<ErrnoCase> cases = {
      {ENOENT, "text/move/mo_000.txt", IoCause::kFileNotFound, kFileNotFound},
      {ENOENT, "text/nowhere/mo_000.txt", IoCause::kPathNotFound, kPathNotFound},
      {ENOENT, "text/move/mo_000.txt/x", IoCause::kPathNotFound, kPathNotFound},
      {ENOTDIR, "text/move/mo_000.txt/x", IoCause::kPathNotFound, kPathNotFound},
      {EMFILE, "text/move/mo_000.txt", IoCause::kTooManyOpenFiles, kTooManyOpenFiles},
      {ENFILE, "text/move/mo_000.txt", IoCause::kTooManyOpenFiles, kTooManyOpenFiles},
      {EACCES, "text/move/mo_000.txt", IoCause::kAccessDenied, kAccessDenied},
      {EPERM, "text/move/mo_000.txt", IoCause::kAccessDenied, kAccessDenied},
      {EISDIR, "text/move", IoCause::kOther, "I/O \xB4\xD7\xB0 (21)"},
      {EIO, "text/move/mo_000.txt", IoCause::kOther, "I/O \xB4\xD7\xB0 (5)"},
      {ELOOP, "text/move/mo_000.txt", IoCause::kOther, "I/O \xB4\xD7\xB0 (40)"},
  };
  for (const auto& c : cases) {
    const IoError error = IoError::FromSystem(c.error_number, (story.root() / c.relative_path).string());
    EXPECT_EQ(error.cause(), c.cause) << "errno " << c.error_number << " " << c.relative_path;
    EXPECT_EQ(error.error_number(), c.error_number);
    EXPECT_EQ(error.message(), c.message) << "errno " << c.error_number << " " << c.relative_path;
  }
}

}  // namespace
}  // namespace velmora
