// Modular products that reduce their operands before multiplying.
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"

using mp::detail::WorkInt;

namespace {

// a mod m into `work`; the reduced value, or null when m is refused.
const MP_INT* reduced(WorkInt& work, const MP_INT* a, const MP_INT* m) {
  return MP_Mod(work, a, m) != 0 ? work.get() : nullptr;
}

}  // namespace

int MP_ModMulReduceA(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_INT* m) {
  WorkInt ra;
  const MP_INT* x = reduced(ra, a, m);
  return x != nullptr ? MP_ModMul(r, x, b, m) : 0;
}

int MP_ModMulReduceB(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_INT* m) {
  WorkInt rb;
  const MP_INT* y = reduced(rb, b, m);
  return y != nullptr ? MP_ModMul(r, a, y, m) : 0;
}

int MP_ModMulReduceBoth(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_INT* m) {
  if (a == b) return MP_ModSqrReduce(r, a, m);
  WorkInt ra;
  WorkInt rb;
  const MP_INT* x = reduced(ra, a, m);
  const MP_INT* y = reduced(rb, b, m);
  return x != nullptr && y != nullptr ? MP_ModMul(r, x, y, m) : 0;
}

int MP_ModSqrReduce(MP_INT* r, const MP_INT* a, const MP_INT* m) {
  WorkInt ra;
  const MP_INT* x = reduced(ra, a, m);
  return x != nullptr ? MP_ModSqr(r, x, m) : 0;
}
