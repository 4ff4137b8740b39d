// Signed trust lists as the verifier reads them.
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/cssm_data.h"
#include "file_fuzz_targets.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/registry.h"
#include "services/cms/trust_list_verify.h"
#include "storage/media/media_fixture.h"

namespace file_fuzz {

// A list that verifies is handed out whole: one trust list the codec
// reads; nothing is handed out otherwise.
void trust_list_one(const uint8_t* data, std::size_t size) {
  if (size > UINT32_MAX) return;
  static tk_test::StartedToolkit toolkit;
  const CSSM_DATA message{static_cast<uint32_t>(size), const_cast<uint8_t*>(data)};
  CSSM_DATA out{};
  const int rc = T_VerifyCtl(toolkit.get(), &message, &out, nullptr);
  const std::vector<uint8_t> list = out.Data != nullptr ? std::vector<uint8_t>(out.Data, out.Data + out.Length)
                                                        : std::vector<uint8_t>();
  T_Free(nullptr, out.Data);
  if (rc != 0) {
    require(list.empty());
    return;
  }
  const asn1::PduEntry& pdu = *asn1::find_pdu(asn1::pdu::kCertificateTrustList);
  std::string diag;
  void* value = pdu.ops->decode(list, pdu.name, diag);
  require(value != nullptr);
  pdu.ops->destroy(value);
}

}  // namespace file_fuzz
