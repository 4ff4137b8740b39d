// The process-wide window table that EC2_FillSharedTable and
// EC2_FillSharedTauTable fill, with what it was filled for.
#pragma once

#include "pubkey/ec/ec_curves.h"
#include "pubkey/ec/ec_naf.h"

namespace ec::detail {

enum class SharedKind { kDoubling, kTau };

// Copies the table out when it was filled for this point, selector and
// kind; false otherwise.
bool copy_shared_table(int selector, const EC_POINT* p, SharedKind kind, EC_WINDOW_TABLE* out);

}  // namespace ec::detail
