/*
 * Replaces the program's global operator new and delete with malloc and free, and keeps a running
 * balance of block sizes while an AllocationScope is open. Opening a scope zeroes the balance and
 * its peak. Both are shared by all scopes, so a scope opened inside another would restart the
 * outer one's count.
 */
#include "alloc_count.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

// The benchmarks run on one thread; counting is off outside a scope.
bool counting = false;
long long live_bytes = 0;
long long peak_bytes = 0;

void* counted(std::size_t n) {
  // malloc(0) may return null, which the next line would take for a failure, so a request for
  // nothing becomes one byte.
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  if (counting) {
    live_bytes += static_cast<long long>(malloc_usable_size(p));
    if (live_bytes > peak_bytes) peak_bytes = live_bytes;
  }
  return p;
}

void uncounted(void* p) {
  if (p == nullptr) return;
  // The size is read before the free, while the block still exists. A block allocated before the
  // scope opened lowers the balance too, even below zero.
  if (counting) live_bytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace tk_bench {

AllocationScope::AllocationScope() {
  live_bytes = 0;
  peak_bytes = 0;
  counting = true;
}
AllocationScope::~AllocationScope() { counting = false; }
long long AllocationScope::live() const { return live_bytes; }
long long AllocationScope::peak() const { return peak_bytes; }

}  // namespace tk_bench
