#pragma once

#include <cstddef>

namespace velmora::bench {

// Heap use of this process, counted by the replaced global operator new.
struct HeapCounter {
  // Starts measuring the peak from the current use.
  static void ResetPeak();
  // The most bytes in use since ResetPeak(), above the use at that moment.
  static std::size_t PeakSinceReset();
};

}  // namespace velmora::bench
