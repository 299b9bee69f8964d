#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <limits>
#include <thread>
#include <vector>

namespace velmora {

// The most threads this build can run side by side: a WebAssembly build
// without threads has only the one it runs on, and must never start another.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr unsigned kMaxThreads = 1;
#else
inline constexpr unsigned kMaxThreads = std::numeric_limits<unsigned>::max();
#endif

// Runs fn(0) .. fn(n - 1) on up to `threads` threads side by side, the
// calling thread one of them, and rethrows the first failure once all have
// ended. How work is cut into parts is the caller's; how many threads run
// them only changes when they end, so small work can be cut as large work
// is and still start no thread.
template <typename Fn>
void RunParts(unsigned n, const Fn& fn, unsigned threads) {
  threads = std::max(1u, std::min({threads, n, kMaxThreads}));
  std::vector<std::exception_ptr> failed(n);
  // Each thread takes the next part left, so the parts are all run however
  // many threads could be started.
  std::atomic<unsigned> next{0};
  const auto run = [&] {
    for (unsigned i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) {
      try {
        fn(i);
      } catch (...) {
        failed[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> started;
  try {
    started.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t) started.emplace_back(run);
  } catch (const std::exception&) {
    // Out of memory or of threads: the ones started, and this one, do it all.
  }
  run();
  for (std::thread& t : started) t.join();
  for (const std::exception_ptr& e : failed) {
    if (e) std::rethrow_exception(e);
  }
}

// Each part on a thread of its own.
template <typename Fn>
void RunParts(unsigned n, const Fn& fn) {
  RunParts(n, fn, n);
}

// How many parts `bytes` of work are worth: one per `part_bytes`, at least
// one and at most one per core, since a thread costs more than a small part.
inline unsigned PartsFor(std::size_t bytes, std::size_t part_bytes) {
  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  return static_cast<unsigned>(std::clamp<std::size_t>(bytes / part_bytes, 1, cores));
}

}  // namespace velmora
