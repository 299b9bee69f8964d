/*
 * Replaces the global operator new and delete to count the bytes they hand out. Allocate adds a
 * block's usable size to a running total and raises the peak, and Release subtracts the same
 * measure, so the two balance. HeapCounter reports the peak above the total noted at the last
 * reset.
 */
#include "heap_counter.h"

#include <malloc.h>
#include <atomic>
#include <cstdlib>
#include <new>

namespace velmora::bench {
namespace {

std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> base{0};

void* Allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = in_use.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t seen = peak.load();
  // A failed exchange reloads seen, so the loop ends once this total is stored or another thread
  // has stored one at least as high.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}

void Release(void* p) noexcept {
  if (p == nullptr) return;
  in_use.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void HeapCounter::ResetPeak() {
  base = in_use.load();
  peak = base.load();
}

std::size_t HeapCounter::PeakSinceReset() { return peak.load() - base.load(); }

}  // namespace velmora::bench

void* operator new(std::size_t size) { return velmora::bench::Allocate(size); }
void* operator new[](std::size_t size) { return velmora::bench::Allocate(size); }
void operator delete(void* p) noexcept { velmora::bench::Release(p); }
void operator delete[](void* p) noexcept { velmora::bench::Release(p); }
void operator delete(void* p, std::size_t) noexcept { velmora::bench::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { velmora::bench::Release(p); }
