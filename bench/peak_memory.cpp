#include "peak_memory.h"

#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

namespace velmora::bench {
namespace {

// A field of /proc/self/status, in bytes.
std::size_t StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

std::size_t base = 0;

}  // namespace

void PeakMemory::Reset() {
  // Memory an earlier run freed goes back to the system first, so that a
  // run that reuses it is still charged for it.
  malloc_trim(0);
  // Writing 5 resets the peak resident size to the current one.
  std::ofstream("/proc/self/clear_refs") << "5";
  base = StatusBytes("VmRSS");
}

std::size_t PeakMemory::MostOf(const std::string& key, std::size_t peak) {
  static std::map<std::string, std::size_t> most;
  std::size_t& kept = most[key];
  kept = std::max(kept, peak);
  return kept;
}

std::size_t PeakMemory::SinceReset() {
  const std::size_t peak = StatusBytes("VmHWM");
  return peak > base ? peak - base : 0;
}

}  // namespace velmora::bench
