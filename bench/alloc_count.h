// Counts the bytes the program holds through operator new while a scope is
// open, so a benchmark can report what a decoded structure costs in memory.
#pragma once

#include <cstddef>

namespace tk_bench {

// Bytes allocated minus bytes freed through operator new since the scope
// opened (the allocator's usable sizes, so a slight over-count).
class AllocationScope {
 public:
  AllocationScope();
  ~AllocationScope();
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;
  long long live() const;
  long long peak() const;
};

}  // namespace tk_bench
