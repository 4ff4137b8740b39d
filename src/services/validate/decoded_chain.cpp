#include "services/validate/decoded_chain.h"

#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/x509/cert_fields.h"
#include "services/validate/validate_codes.h"
#include "storage/config/verify_context.h"

namespace {

bool has_data(const CSSM_DATA* d) { return d != nullptr && d->Data != nullptr && d->Length != 0; }

template <class T>
std::optional<T> decode(T_CONTEXT* ctx, const CSSM_DATA* data, int pdu) {
  if (!has_data(data)) return std::nullopt;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return std::nullopt;
  tk::PduValue<T> value(ctx, world.get(), pdu);
  if (!value.decode_der_or_base64(*data)) return std::nullopt;
  return *value.get();
}

std::string dn_text(T_VERIFY_CONTEXT* vctx, const asn1::Certificate& c, bool issuer) {
  char* text = nullptr;
  const int rc = issuer ? T_GetIssuerDNText(vctx, &c.tbsCertificate, &text)
                        : T_GetSubjectDNText(vctx, &c.tbsCertificate, &text);
  std::string out = rc == 0 && text != nullptr ? text : "";
  T_Free(vctx->owner, text);
  return out;
}

}  // namespace

std::optional<asn1::Certificate> TI_DecodeCertData(T_CONTEXT* ctx, const CSSM_DATA* data) {
  return decode<asn1::Certificate>(ctx, data, asn1::pdu::kCertificate);
}

int TI_DecodeChain(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, T_DECODED_CHAIN* out) {
  for (T_CERT_CHAIN_NODE* node = chain; node != nullptr; node = node->next) {
    std::optional<asn1::Certificate> c = TI_DecodeCertData(ctx, node->cert);
    if (!c) return T_ERR_CERT_DECODE;
    out->certs.push_back(std::move(*c));
    std::optional<asn1::CertificateList> l;
    if (has_data(node->crl)) {
      l = decode<asn1::CertificateList>(ctx, node->crl, asn1::pdu::kCertificateList);
      if (!l) return 50026;
    }
    out->crls.push_back(std::move(l));
  }
  return 0;
}

bool TI_IsSelfIssued(T_VERIFY_CONTEXT* vctx, const asn1::Certificate& cert) {
  return dn_text(vctx, cert, false) == dn_text(vctx, cert, true);
}

int TI_DecodeTrustedRoot(T_VERIFY_CONTEXT* vctx, std::optional<asn1::Certificate>* root) {
  if (vctx->trustedRoot == nullptr || !has_data(vctx->trustedRoot->cert))
    return T_ERR_VAL_NO_TRUSTED_ROOT;
  *root = TI_DecodeCertData(vctx->owner, vctx->trustedRoot->cert);
  return *root ? 0 : T_ERR_VAL_BAD_TRUSTED_ROOT;
}

bool TI_IsTrustedTop(const asn1::Certificate& top, const asn1::Certificate& root) {
  return top.raw.bytes == root.raw.bytes ||
         top.tbsCertificate.subjectPublicKeyInfo == root.tbsCertificate.subjectPublicKeyInfo;
}
