#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace velmora {

// Runs fn(0) .. fn(n - 1) side by side, fn(0) on the calling thread, and
// rethrows the first failure once all have ended. One part starts no thread.
template <typename Fn>
void RunParts(unsigned n, const Fn& fn) {
  if (n <= 1) {
    fn(0u);
    return;
  }
  std::vector<std::exception_ptr> failed(n);
  std::vector<std::thread> threads;
  threads.reserve(n - 1);
  for (unsigned i = 1; i < n; ++i) {
    threads.emplace_back([&, i] {
      try {
        fn(i);
      } catch (...) {
        failed[i] = std::current_exception();
      }
    });
  }
  try {
    fn(0u);
  } catch (...) {
    failed[0] = std::current_exception();
  }
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : failed) {
    if (e) std::rethrow_exception(e);
  }
}

// How many parts `bytes` of work are worth: one per `part_bytes`, at least
// one and at most one per core, since a thread costs more than a small part.
inline unsigned PartsFor(std::size_t bytes, std::size_t part_bytes) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::clamp<std::size_t>(bytes / part_bytes, 1, cores));
}

}  // namespace velmora
