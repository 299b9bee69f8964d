#include "display/error_text.h"

#include "engine/conversion_error.h"
#include "engine/io_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// What the tools print for an error is the box's text, decoded.
TEST(ErrorText, DecodesTheBoxText) {
  EXPECT_EQ(ErrorText(IoError(IoCause::kFileNotFound, 2, "x")), "ﾌｧｲﾙが見つかりません.");
  EXPECT_EQ(ErrorText(IoError(IoCause::kOther, 32, "x")), "I/O ｴﾗｰ (32)");
  EXPECT_EQ(ErrorText(ConversionError("las")), "'las' は整数ではありません.");
}

}  // namespace
}  // namespace velmora
