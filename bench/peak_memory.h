#pragma once

#include <cstddef>
#include <string>

namespace velmora::bench {

// This process's resident memory as the kernel counts it: heap, anonymous
// mappings and all, which is what `/usr/bin/time -v` reports for a program.
struct PeakMemory {
  // Starts measuring the peak from the memory resident now.
  static void Reset();
  // The most memory resident since Reset(), above what was resident then.
  static std::size_t SinceReset();
  // The most of `peak` over every run named `key` in this process: a later
  // run finds resident what the first one freed, and looks smaller.
  static std::size_t MostOf(const std::string& key, std::size_t peak);
};

}  // namespace velmora::bench
