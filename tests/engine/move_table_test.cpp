#include "engine/move_table.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(MoveTable, Placeholder) {}

}  // namespace
}  // namespace velmora
