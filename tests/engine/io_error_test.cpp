/*
 * Builds an IoError for each cause and checks that its message follows from the cause, while the
 * error number and the path stay readable as given.
 */
#include "engine/io_error.h"

#include "support/reader_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

using testing::kAccessDenied;
using testing::kFileNotFound;
using testing::kPathNotFound;
using testing::kTooManyOpenFiles;

// Each cause has its message; any other failure shows the system's number.
TEST(IoError, MessageByCause) {
  // For the four named causes the number does not appear in the expected text; for kOther it is
  // the only detail, and -1 shows that a negative one is kept.
  const struct {
    IoCause cause;
    int error_number;
    std::string message;
  } cases[] = {
      {IoCause::kFileNotFound, 2, kFileNotFound},
      {IoCause::kPathNotFound, 3, kPathNotFound},
      {IoCause::kTooManyOpenFiles, 4, kTooManyOpenFiles},
      {IoCause::kAccessDenied, 5, kAccessDenied},
      {IoCause::kOther, 32, testing::OtherIoError(32)},
      {IoCause::kOther, -1, testing::OtherIoError(-1)},
  };
  for (const auto& c : cases) {
    const IoError error(c.cause, c.error_number, "path");
    EXPECT_EQ(error.message(), c.message) << c.error_number;
    EXPECT_EQ(error.error_number(), c.error_number);
    EXPECT_EQ(error.path(), "path");
  }
}

}  // namespace
}  // namespace velmora
