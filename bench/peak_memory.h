#pragma once

#include <cstddef>

namespace velmora::bench {

// This process's resident memory as the kernel counts it: heap, anonymous
// mappings and all, which is what `/usr/bin/time -v` reports for a program.
struct PeakMemory {
  // Starts measuring the peak from the memory resident now.
  static void Reset();
  // The most memory resident since Reset(), above what was resident then.
  static std::size_t SinceReset();
};

}  // namespace velmora::bench
