/*
 * Holds one process-wide table of store calls whose slots start out as functions answering -1, so
 * users can call through it without null checks.
 */
#include "storage/chain/ca_store_calls.h"

namespace {

int find_none(T_CONTEXT*, const char*, int, CSSM_DATA*) { return -1; }
int root_none(T_CONTEXT*, int, int, CSSM_DATA*) { return -1; }
int store_none(T_CONTEXT*, const CSSM_DATA*) { return -1; }

constexpr T_CA_STORE_CALLS kEmpty{&find_none, &root_none, &store_none, &store_none};
T_CA_STORE_CALLS installed = kEmpty;

}  // namespace

void TI_SetCaStoreCalls(const T_CA_STORE_CALLS* calls) {
  // Starting from the empty table makes a member left null answer -1 rather than keep the call
  // installed earlier.
  installed = kEmpty;
  if (calls == nullptr) return;
  if (calls->getCaCertByName != nullptr) installed.getCaCertByName = calls->getCaCertByName;
  if (calls->getRootCert != nullptr) installed.getRootCert = calls->getRootCert;
  if (calls->saveCaCert != nullptr) installed.saveCaCert = calls->saveCaCert;
  if (calls->saveRootCert != nullptr) installed.saveRootCert = calls->saveRootCert;
}

const T_CA_STORE_CALLS& TI_CaStoreCalls() { return installed; }
