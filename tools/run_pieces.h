/*
 * Spreads numbered pieces of work over threads; the calling thread takes piece 0 itself, then
 * joins the others.
 */
#pragma once

#include <exception>
#include <thread>
#include <vector>

namespace velmora {

// Runs fn(0) .. fn(n - 1) side by side, and rethrows the first failure.
template <typename Fn>
void RunPieces(unsigned n, const Fn& fn) {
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
        // Each thread writes only its own slot, so no lock is needed; an exception leaving the
        // thread would terminate the program.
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
  // Lowest piece number wins, not earliest in time: if 3 fails before 1, piece 1's exception is
  // rethrown.
  for (const std::exception_ptr& e : failed) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace velmora
