/*
 * Collects the URIs of a certificate's CRL distribution points into one text. One entry takes an
 * encoded certificate and another a decoded one; both pass through crl_dp_of, which finds the
 * extension, has TI_CRLDPToText write the text into a local area of fixed size, and hands it out
 * in a new block. TI_CRLDPToText can also be called directly with an extension and an area of
 * T_CRL_DP_TEXT_AREA bytes.
 */
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "foundation/asn1/pdu_numbers.h"
#include "env/result.h"
#include "foundation/x509/cert_fields.h"
#include "foundation/x509/verify_context.h"
#include "foundation/x509/x509_internal.h"

namespace {

using asn1::DistributionPointName;
using asn1::GeneralName;

// The URIs of the distribution points' full names joined by "/"; 50006
// when a URI or the whole text does not fit its area.
int crl_dp_text(const asn1::CRLDistPointsSyntax& points, std::string& text) {
  for (const asn1::DistributionPoint& dp : points) {
    // Points without a name, or with one relative to the CRL issuer, are skipped. The index test
    // has to come before the std::get below, which throws on another alternative.
    if (!dp.distributionPoint || dp.distributionPoint->value.index() != 0) continue;
    for (const GeneralName& name :
         std::get<DistributionPointName::kFullName>(dp.distributionPoint->value)) {
      if (name.value.index() != GeneralName::kUri) continue;
      std::string_view uri = std::get<GeneralName::kUri>(name.value).value;
      // The URI ends at its first NUL. Without one, find gives npos and substr keeps the whole
      // view.
      uri = uri.substr(0, uri.find('\0'));
      // The comparison leaves room for a NUL. One URI that is too long fails the whole text
      // instead of being skipped.
      if (uri.size() >= T_CRL_DP_URI_AREA) return T_ERR_NO_CRL_DP;
      // URIs "a" and "b" give "a/b". As URIs contain slashes themselves, the joined text cannot
      // simply be split at "/".
      if (!text.empty()) text += '/';
      text += uri;
      // This bound is what lets TI_CRLDPToText copy the text and its NUL into the area without a
      // further check.
      if (text.size() >= T_CRL_DP_TEXT_AREA) return T_ERR_NO_CRL_DP;
    }
  }
  // Points without any URI give an empty text and success here; crl_dp_of later turns that into
  // T_ERR_NO_CRL_DP.
  return T_OK;
}

// The text of the certificate's cRLDistributionPoints in a new block.
int crl_dp_of(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::TBSCertificate& tbs,
              char** text) {
  T_CONTEXT* ctx = TI_VerifyOwner(vctx);
  const ObjectID id = TI_OidView(asn1::oids::kCrlDistributionPoints);
  const asn1::Extension* ext =
      T_FindExtension(vctx, tbs.extensions ? &*tbs.extensions : nullptr, &id);
  char area[T_CRL_DP_TEXT_AREA] = {};
  // An absent extension, one that fails to decode and one without URIs all end in the same code.
  // The null test must come first, as the area is filled only by the call after it.
  if (ext == nullptr || TI_CRLDPToText(vctx, world, ext, area) != T_OK || area[0] == '\0')
    return TI_SetResult(ctx, T_ERR_NO_CRL_DP);
  return TI_SetResult(ctx, tk::x509::hand_out_text(ctx, area, text));
}

}  // namespace

int TI_CRLDPToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* extension,
                   char* area) try {
  T_CONTEXT* ctx = TI_VerifyOwner(vctx);
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (extension == nullptr || area == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  // Cleared before decoding, so that every later failure leaves an empty text.
  area[0] = '\0';
  tk::x509::PduValue<asn1::CRLDistPointsSyntax> points(ctx, world, asn1::pdu::kCRLDistPointsSyntax);
  if (!points.decode(extension->extnValue.data(), extension->extnValue.size())) {
    tk::x509::set_detail_text(ctx, world != nullptr ? world->diagText : "");
    return TI_SetResult(ctx, T_ERR_ASN1_ENCODE);
  }
  std::string text;
  const int rc = crl_dp_text(*points.get(), text);
  if (rc == T_OK) std::memcpy(area, text.c_str(), text.size() + 1);
  return TI_SetResult(ctx, rc);
} catch (const std::bad_alloc&) {
  return TI_SetResult(TI_VerifyOwner(vctx), T_ERR_MEMORY);
}

int T_GetCRLDPFromCert(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* certificate, char** text) {
  T_CONTEXT* ctx = TI_VerifyOwner(vctx);
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (certificate == nullptr || text == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  tk::x509::EncodedCertificate cert(ctx, *certificate);
  if (cert.code() != T_OK) return cert.code();
  return crl_dp_of(vctx, cert.world(), cert.get().tbsCertificate, text);
}

int T_GetCRLDPFromDecodedCert(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world,
                              const asn1::TBSCertificate* tbs, char** text) {
  T_CONTEXT* ctx = TI_VerifyOwner(vctx);
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (world == nullptr || tbs == nullptr || text == nullptr)
    return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  // The copy is paired with the release below; a return added between them would have to release
  // the world too.
  if (T_CopyAsn1World(ctx, world, 0) != 0) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  const int rc = crl_dp_of(vctx, world, *tbs, text);
  T_ReleaseAsn1World(ctx, world);
  return rc;
}
