// The process-wide window table, guarded by its own lock.
#include <algorithm>
#include <mutex>

#include "pubkey/ec/ec2.h"
#include "pubkey/ec/ec_shared_table_internal.h"
#include "pubkey/ec/ec_tnaf.h"

namespace {

using ec::detail::SharedKind;

// There is one table for the whole process. kind, selector and point record what it was built for,
// and lock guards every other member; filled keeps the default values from matching a lookup
// before the first fill.
struct SharedTable {
  std::mutex lock;
  bool filled = false;
  SharedKind kind = SharedKind::kDoubling;
  int selector = 0;
  EC_POINT point{};
  EC_WINDOW_TABLE table{};
};

SharedTable& shared() {
  // Built on first use; the language makes that initialisation safe between threads.
  static SharedTable instance;
  return instance;
}

bool same_point(const EC_POINT& a, const EC_POINT& b) {
  return std::equal(std::begin(a.x), std::end(a.x), std::begin(b.x)) &&
         std::equal(std::begin(a.y), std::end(a.y), std::begin(b.y));
}

template <class Build>
int fill(int selector, const EC_POINT* p, const EC_COEFFS* coeffs, SharedKind kind, Build build) {
  EC_WINDOW_TABLE table{};
  // The table is built before the lock is taken, so lookups don't wait for the arithmetic, and a
  // failed build leaves the previous table in force.
  if (build(selector, p, coeffs, &table) == 0) return 0;
  SharedTable& s = shared();
  std::lock_guard<std::mutex> hold(s.lock);
  // The table and its description change under one hold of the lock, so no reader can pair a new
  // point with an old table. Each fill replaces the last, even one of the other kind.
  s.filled = true;
  s.kind = kind;
  s.selector = selector;
  s.point = *p;
  s.table = table;
  return 1;
}

}  // namespace

bool ec::detail::copy_shared_table(int selector, const EC_POINT* p, SharedKind kind,
                                   EC_WINDOW_TABLE* out) {
  SharedTable& s = shared();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.filled || s.kind != kind || s.selector != selector || !same_point(s.point, *p))
    return false;
  *out = s.table;
  return true;
}

int EC2_FillSharedTable(int selector, const EC_POINT* p, const EC_COEFFS* coeffs) {
  return fill(selector, p, coeffs, SharedKind::kDoubling, EC2_BuildTable);
}

int EC2_FillSharedTauTable(int selector, const EC_POINT* p, const EC_COEFFS* coeffs) {
  return fill(selector, p, coeffs, SharedKind::kTau, EC2_BuildTauTable);
}
