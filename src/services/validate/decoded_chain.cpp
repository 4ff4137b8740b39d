/*
 * Turns the raw certificate and CRL fields of a chain into decoded objects and answers the
 * identity questions a path check asks about them. TI_DecodeChain walks the chain's nodes, then
 * the validation items of the context, and fills one T_DECODED_CHAIN, stopping at the first
 * failure with what was decoded so far still in it. The other checks compare names, key
 * identifiers and the trusted root on certificates already decoded; they verify no signature.
 */
#include "services/validate/decoded_chain.h"

#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/x509/dn_match.h"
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
  // Copies the value out before value and world are destroyed.
  return *value.get();
}

// The length of the DER element at the start of bytes; 0 when it is not one.
std::size_t element_length(const uint8_t* p, std::size_t size) {
  // A CRL is a SEQUENCE, so the element must start with tag 0x30. For 30 82 01 0A, 82 announces
  // two length bytes, len becomes 0x010A = 266, header becomes 4 and the result is 270.
  if (size < 2 || p[0] != 0x30) return 0;
  std::size_t len = p[1];
  std::size_t header = 2;
  if (len & 0x80) {
    const std::size_t n = len & 0x7F;
    // A count of 0 is the indefinite form, which DER forbids.
    if (n == 0 || n > 4 || size < 2 + n) return 0;
    len = 0;
    for (std::size_t i = 0; i < n; ++i) len = (len << 8) | p[2 + i];
    header += n;
  }
  return header + len <= size ? header + len : 0;
}

}  // namespace

// The CRLs gather in found and move to out once the whole field is consumed, so a failure leaves
// out as it was. No data is a success that adds nothing. Trailing bytes that form no element fail
// the field, and so does a CRL in Base64 text, which starts with M and not 0x30.
bool TI_DecodeCrlField(const CSSM_DATA* data, std::vector<asn1::CertificateList>* out) {
  if (!has_data(data)) return true;
  std::size_t at = 0;
  std::vector<asn1::CertificateList> found;
  while (at < data->Length) {
    const std::size_t len = element_length(data->Data + at, data->Length - at);
    if (len == 0) break;
    auto crl = asn1::decode<asn1::CertificateList>(asn1::ByteView(data->Data + at, len),
                                                   "CertificateList");
    if (!crl) return false;
    found.push_back(std::move(*crl));
    at += len;
  }
  if (at != data->Length) return false;
  for (auto& c : found) out->push_back(std::move(c));
  return true;
}

std::optional<asn1::Certificate> TI_DecodeCertData(T_CONTEXT* ctx, const CSSM_DATA* data) {
  return decode<asn1::Certificate>(ctx, data, asn1::pdu::kCertificate);
}

int TI_DecodeChain(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, T_DECODED_CHAIN* out) {
  for (T_CERT_CHAIN_NODE* node = chain; node != nullptr; node = node->next) {
    std::optional<asn1::Certificate> c = TI_DecodeCertData(ctx, node->cert);
    if (!c) return T_ERR_CERT_DECODE;
    out->certs.push_back(std::move(*c));
    std::vector<asn1::CertificateList> lists;
    if (!TI_DecodeCrlField(node->crl, &lists)) {
      // One CRL in Base64 text.
      auto one = decode<asn1::CertificateList>(ctx, node->crl, asn1::pdu::kCertificateList);
      if (!one) return 50026;
      lists.assign(1, std::move(*one));
    }
    // Pushed even when empty, so that crls[i] stays beside certs[i].
    out->crls.push_back(std::move(lists));
  }
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  for (T_CERT_CHAIN_NODE* item = vctx != nullptr ? vctx->validationItems : nullptr; item != nullptr;
       item = item->next) {
    if (has_data(item->cert)) {
      std::optional<asn1::Certificate> c = TI_DecodeCertData(ctx, item->cert);
      if (!c) return T_ERR_CERT_DECODE;
      out->otherCerts.push_back(std::move(*c));
    }
    if (!TI_DecodeCrlField(item->crl, &out->otherCrls)) return 50026;
  }
  return 0;
}

bool TI_IsSelfIssued(T_VERIFY_CONTEXT*, const asn1::Certificate& cert) {
  return tk::x509::names_match(cert.tbsCertificate.subject, cert.tbsCertificate.issuer);
}

namespace {

// Empty when the extension is missing, does not decode, or is an authority key identifier without
// a keyIdentifier. TI_KeyIdsAgree takes an empty result as agreement and leaves the decision to
// its callers' other checks.
std::optional<std::vector<uint8_t>> key_id(const asn1::Certificate& c, bool authority) {
  const auto& exts = c.tbsCertificate.extensions;
  const asn1::OidLiteral& id =
      authority ? asn1::oids::kAuthorityKeyIdentifier : asn1::oids::kSubjectKeyIdentifier;
  const asn1::Extension* e = exts ? asn1::find_extension(*exts, asn1::Oid(id)) : nullptr;
  if (e == nullptr) return std::nullopt;
  if (authority) {
    auto aki = asn1::decode<asn1::AuthorityKeyIdentifier>(e->extnValue, "AuthorityKeyIdentifier");
    if (!aki || !aki->keyIdentifier) return std::nullopt;
    return std::vector<uint8_t>(*aki->keyIdentifier);
  }
  auto ski = asn1::decode<asn1::SubjectKeyIdentifier>(e->extnValue, "SubjectKeyIdentifier");
  if (!ski) return std::nullopt;
  return std::vector<uint8_t>(*ski);
}

}  // namespace

bool TI_KeyIdsAgree(const asn1::Certificate& cert, const asn1::Certificate& issuer) {
  const auto aki = key_id(cert, true);
  const auto ski = key_id(issuer, false);
  return !aki || !ski || *aki == *ski;
}

bool TI_IsSelfSigned(const asn1::Certificate& cert) {
  return tk::x509::names_match(cert.tbsCertificate.subject, cert.tbsCertificate.issuer) &&
         TI_KeyIdsAgree(cert, cert);
}

// vctx must not be null. When the root does not decode, *root is left empty and the error tells
// this apart from no root being set.
int TI_DecodeTrustedRoot(T_VERIFY_CONTEXT* vctx, std::optional<asn1::Certificate>* root) {
  if (vctx->trustedRoot == nullptr || !has_data(vctx->trustedRoot->cert))
    return T_ERR_VAL_NO_TRUSTED_ROOT;
  *root = TI_DecodeCertData(vctx->owner, vctx->trustedRoot->cert);
  return *root ? 0 : T_ERR_VAL_BAD_TRUSTED_ROOT;
}

// The second test lets a root reissued under the same name and key, say with a new validity
// period, still end the path although its bytes differ.
bool TI_IsTrustedTop(const asn1::Certificate& top, const asn1::Certificate& root) {
  return top.raw.bytes == root.raw.bytes ||
         (top.tbsCertificate.subjectPublicKeyInfo == root.tbsCertificate.subjectPublicKeyInfo &&
          tk::x509::names_match(top.tbsCertificate.subject, root.tbsCertificate.subject));
}
