/*
 * Verifies a signed trust list by recasting it as ordinary signed data. TI_DecodeCtlMessage reads
 * the message with the list as a parsed value, verify rebuilds it with the list's content octets
 * as the carried content, and T_VerifySignedData checks the result. The list is copied to the
 * caller only after that check succeeds.
 */
#include "services/cms/trust_list_verify.h"

#include <string>

#include "foundation/asn1/pdu_value.h"
#include "foundation/asn1/trust_list.h"
#include "services/cms/cms_work_internal.h"
#include "services/cms/signed_data.h"

namespace {

using namespace tk::cms;

// Content types that are known but are not signed data. They give kOtherContentType, while an
// identifier outside this table gives kUnknownContentType.
constexpr asn1::OidLiteral kOtherTypes[] = {
    asn1::oids::kEnvelopedData, asn1::oids::kSignedAndEnvelopedData, asn1::oids::kDigestedData,
    asn1::oids::kEncryptedData, asn1::oids::kAuthenticatedData,
};

// The message decoder with signed data read as carrying a trust list: a
// ContentInfo, or the bare signed data.
int TI_DecodeCtlMessage(T_CONTEXT* ctx, const CSSM_DATA& message, asn1::SignedDataCTL& out) {
  std::string diag;
  // The two forms can't be confused: a ContentInfo begins with an object identifier, bare signed
  // data with its version integer.
  if (auto info = asn1::decode<asn1::ContentInfo>(bytes_of(message), "ContentInfo", &diag)) {
    if (!(info->contentType == asn1::oids::kSignedData)) {
      for (const asn1::OidLiteral& other : kOtherTypes)
        if (info->contentType == other) return kOtherContentType;
      return kUnknownContentType;
    }
    if (!info->content) return T_ERR_ASN1_DECODE;
    return decode_der(ctx, info->content->encoding, "SignedDataCTL", out);
  }
  if (decode_der(ctx, bytes_of(message), "SignedDataCTL", out) == T_OK) return T_OK;
  // When both readings fail, the detail kept is the one from the ContentInfo attempt.
  set_detail_text(ctx, diag);
  return T_ERR_ASN1_DECODE;
}

// The signed data the list amounts to: its content octets carried as the
// content, which is what the signature (or the messageDigest) covers.
int verify(T_CONTEXT* ctx, const CSSM_DATA& message, CSSM_DATA* out, const CSSM_DATA* signerCert) {
  asn1::SignedDataCTL ctl;
  if (const int rc = TI_DecodeCtlMessage(ctx, message, ctl); rc != T_OK) return rc;
  // Must precede the version test, which reads front().
  if (ctl.signerInfos.empty()) return kSignerNotFound;
  if (ctl.version.to_int64() != 1 || ctl.signerInfos.front().version.to_int64() != 1)
    return kBadVersion;
  const auto& list = ctl.encapContentInfo.content;
  if (!(ctl.encapContentInfo.contentType == asn1::oids::kTrustList) || !list)
    return kOtherContentType;
  asn1::SignedData sd;
  sd.version = ctl.version;
  sd.digestAlgorithms = ctl.digestAlgorithms;
  sd.encapContentInfo.eContentType = ctl.encapContentInfo.contentType;
  // The octets leave out the outer tag and length: a SEQUENCE encoded as 30 03 02 01 05 has the
  // content octets 02 01 05. Hashing the whole encoding would give another digest, and the
  // signature would not match.
  const asn1::ByteView octets = list->content_octets();
  sd.encapContentInfo.eContent.emplace(octets.begin(), octets.end());
  sd.certificates = ctl.certificates;
  // Later signers are left out, so the result speaks for the first one alone.
  sd.signerInfos.push_back(ctl.signerInfos.front());
  Bytes encoded;
  if (const int rc = encode_der(ctx, sd, encoded); rc != T_OK) return rc;
  const CSSM_DATA signedData = view_of(encoded);
  if (const int rc = T_VerifySignedData(ctx, &signedData, nullptr, signerCert); rc != T_OK)
    return rc;
  // The caller gets the list's full encoding, tag and length included, unlike the octets that were
  // verified.
  return copy_block(ctx, list->raw.bytes, out);
}

}  // namespace

int T_VerifyCtl(T_CONTEXT* ctx, const CSSM_DATA* message, CSSM_DATA* out,
                const CSSM_DATA* signerCert) {
  if (ctx == nullptr) return kNoContext;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, kNoContext);
  if (!has_bytes(message) || out == nullptr) return TI_SetResult(ctx, kNoInput);
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  return TI_SetResult(ctx, TI_Guarded([&] { return verify(ctx, *message, out, signerCert); }));
}
