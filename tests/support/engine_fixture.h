#pragma once

#include "engine/disk_story.h"
#include "engine/headless_window.h"
#include "engine/move_engine.h"
#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::testing {

// A move engine over a fresh story folder on disk, shown in a headless window.
class EngineFixture : public ::testing::Test {
 protected:
  // Picks item `index` of the list and takes it, as the window's handler does.
  void Take(int index) {
    window.Select(index);
    engine.TakeEntry();
  }

  TempStory story;
  DiskStory files{story.work().string()};
  std::vector<std::string> messages;  // the message boxes shown, in order
  HeadlessWindow window{[this](std::string_view text) { messages.emplace_back(text); }};
  MoveEngine engine{window, files};
};

}  // namespace velmora::testing
