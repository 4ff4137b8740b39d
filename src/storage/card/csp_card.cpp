/*
 * Fetches the certificate from a CryptoAPI provider into a local vector and then copies it into a
 * block allocated for the context's owner. A failure of the provider or of the allocation goes
 * through one helper, which shows the matching text and gives -1. The output is set only after the
 * copy is made.
 */
#include <algorithm>
#include <vector>

#include "env/alloc.h"
#include "plat/capi.h"
#include "plat/message_box.h"
#include "storage/card/card_files.h"
#include "storage/config/cm_context.h"

namespace {

const char* failure_text(plat::CspCertStatus status) {
  switch (status) {
    case plat::CspCertStatus::no_context:
      return "Fail to get smart card context.";
    case plat::CspCertStatus::no_key:
      return "Fail to get valid key. ";
    case plat::CspCertStatus::no_length:
      return "Fail to get certificate length.";
    case plat::CspCertStatus::no_memory:
      return "Fail to allocate memory.";
    // Also covers any status without a text of its own.
    default:
      return "Fail to read certificate from smart card.";
  }
}

int fail(plat::CspCertStatus status) {
  plat::show_message_box(failure_text(status), "", plat::BoxIcon::none);
  return -1;
}

}  // namespace

int TI_ReadCspCardCertificate(T_CERTMGR_CONTEXT* cm, int, int, const char*, CSSM_DATA* out) {
  // Null arguments give -1 without a message box.
  if (cm == nullptr || out == nullptr) return -1;
  std::vector<uint8_t> cert;
  const plat::CspCertStatus status =
      plat::read_provider_certificate("Fujitsu Smart Card CSP v2.0", cert);
  if (status != plat::CspCertStatus::ok) return fail(status);
  auto* block = static_cast<uint8_t*>(T_Alloc(cm->owner, static_cast<uint32_t>(cert.size()), 1));
  if (block == nullptr) return fail(plat::CspCertStatus::no_memory);
  std::copy(cert.begin(), cert.end(), block);
  out->Data = block;
  out->Length = static_cast<uint32_t>(cert.size());
  return 0;
}
