// T_GetCertPublicKey: the subjectPublicKey octets of a certificate.
#include <span>

#include "foundation/asn1/glue.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/x509_certificate.h"
#include "foundation/facade/asn1_work_internal.h"
#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/pk_keys_internal.h"
#include "foundation/facade/result_block_internal.h"
#include "foundation/facade/signature.h"

// The output record is emptied before the other checks, so a failure leaves no old key in it. A
// null context gets its code returned only.
int T_GetCertPublicKey(T_CONTEXT* ctx, const CSSM_DATA* certificate, CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_SIGN_NO_CONTEXT;
  facade::clear(out);
  if (!facade::has_bytes(certificate) || out == nullptr) {
    return TI_SetResult(ctx, T_ERR_SIGN_INPUT);
  }
  facade::WorkWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  const int pdu = asn1::pdu::kCertificate;
  const T_ASN1_BUFFER in{certificate->Length, certificate->Data};
  void* value = nullptr;
  // The certificate may come as DER or as Base64 text. Once decoded, the value has to be freed
  // with the same world and PDU number.
  if (T_DecodeDerOrBase64(ctx, world.get(), &pdu, &in, &value) != 0) {
    return TI_SetResult(ctx, T_ERR_CERT_DECODE);
  }
  // The lambda returns its code here instead of leaving the function, so the value is freed below
  // even when delivery fails.
  const int rc = facade::guarded([&] {
    const auto& key =
        static_cast<const asn1::Certificate*>(value)->tbsCertificate.subjectPublicKeyInfo;
    // The BIT STRING is counted in bits and a partial last octet is dropped: 1083 bits give 135
    // octets.
    const std::size_t octets = key.subjectPublicKey.bit_count() / 8;
    return facade::deliver(ctx, std::span(key.subjectPublicKey.bytes).first(octets), out);
  });
  T_FreeAsn1Value(ctx, world.get(), pdu, value);
  return TI_SetResult(ctx, rc);
}
