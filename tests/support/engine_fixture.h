#pragma once

#include "engine/disk_story.h"
#include "engine/move_engine.h"
#include "support/recording_window.h"
#include "support/temp_story.h"

#include <gtest/gtest.h>

namespace velmora::testing {

// A move engine over a fresh story folder on disk, shown in a recording window.
class EngineFixture : public ::testing::Test {
 protected:
  // Picks item `index` of the list and takes it, as the window's handler does.
  void Take(int index) {
    window.Select(index);
    engine.TakeEntry();
  }

  TempStory story;
  DiskStory files{story.work().string()};
  RecordingWindow window;
  MoveEngine engine{window, files};
};

}  // namespace velmora::testing
