/*
 * Builds, verifies and unpacks CMS digested data. Each public function checks its arguments, runs
 * the work inside TI_Guarded and stores the outcome with TI_SetResult; a null context is the
 * exception, as there is nowhere to store it. Building uses the digest configured in the
 * verification context, while verifying uses the one named by the message, so the two need not
 * agree. Verifying and unpacking both decode through with_message and work on the decoded value in
 * a callback.
 */
#include "services/cms/digested_data.h"

#include "foundation/asn1/cms_enveloped.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/facade/digest.h"
#include "foundation/x509/algorithm.h"
#include "services/cms/cms_algorithms.h"
#include "services/cms/cms_output_internal.h"
#include "storage/config/verify_context.h"

namespace {

using namespace tk::cms;

int digest_of(T_CONTEXT* ctx, int code, std::span<const uint8_t> data, Block& out) {
  if (data.size() >= UINT32_MAX) return kDigestFailed;
  const CSSM_DATA in = view_of(data);
  return T_Digest(ctx, code, &in, &out) == T_OK ? T_OK : kDigestFailed;
}

int make(T_CONTEXT* ctx, const CSSM_DATA& content, CSSM_DATA* out) {
  const T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  Block digest(ctx);
  if (const int rc = digest_of(ctx, vctx->digestAlg, bytes_of(content), digest); rc != T_OK)
    return rc;
  const int code = vctx->digestAlg;
  asn1::DigestedData dd;
  // Only these four codes may go into a message; code 7 has a row in digest_identifier's table but
  // is not among them. The digest has been computed by now, so a code that T_Digest itself rejects
  // reports kDigestFailed and not kBadDigestCode.
  if ((code != 1 && code != 2 && code != 5 && code != 6) ||
      TI_MakeCmsDigestAlgId(code, &dd.digestAlgorithm) != T_OK)
    return kBadDigestCode;
  dd.version = asn1::Integer::from_int64(0);
  dd.encapContentInfo.eContentType = asn1::oids::kData;
  // Without inclusion eContent stays absent, and the verifier must be given the content
  // separately.
  if (vctx->contentInclusion != 0)
    dd.encapContentInfo.eContent.emplace(bytes_of(content).begin(), bytes_of(content).end());
  dd.digest.assign(digest.bytes().begin(), digest.bytes().end());
  return hand_out_message(ctx, asn1::oids::kDigestedData, std::move(dd), out, content.Length);
}

int check_digest(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::DigestedData& dd,
                 const CSSM_DATA* detached);

int check(T_CONTEXT* ctx, const CSSM_DATA& message, const CSSM_DATA* detached) {
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  return with_message<asn1::DigestedData>(
      ctx, world.get(), message, T_CMS_DIGESTED,
      [&](const asn1::DigestedData& dd) { return check_digest(ctx, world.get(), dd, detached); });
}

int check_digest(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::DigestedData& dd,
                 const CSSM_DATA* detached) {
  std::span<const uint8_t> data;
  // Content inside the message wins, and a detached argument is then ignored. Present but empty
  // content still counts as content; only an absent field turns to the detached data.
  if (dd.encapContentInfo.eContent)
    data = *dd.encapContentInfo.eContent;
  else if (has_bytes(detached))
    data = bytes_of(*detached);
  else
    return kNoDigestedContent;
  int code = 0;
  if (T_GetAlgorithmCode(ctx, world, &dd.digestAlgorithm, T_ALG_KIND_DIGEST, &code, nullptr,
                         nullptr) != T_OK)
    return kUnknownAlgorithm;
  Block digest(ctx);
  if (const int rc = digest_of(ctx, code, data, digest); rc != T_OK) return rc;
  // An empty digest field gets its own code, ahead of the comparison that would report a mismatch.
  if (dd.digest.empty()) return kNoDigest;
  return plat::ct_equal(dd.digest, digest.bytes()) ? T_OK : kDigestMismatch;
}

int content_of(T_CONTEXT* ctx, const CSSM_DATA& message, CSSM_DATA* out) {
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  return with_message<asn1::DigestedData>(
      ctx, world.get(), message, T_CMS_DIGESTED, [&](const asn1::DigestedData& dd) {
        // A detached message has nothing to return. The digest is not compared here;
        // T_VerifyDigestedData does that.
        if (!dd.encapContentInfo.eContent) return kNoDigest;
        return copy_block(ctx, *dd.encapContentInfo.eContent, out);
      });
}

}  // namespace

int T_GenDigestedData(T_CONTEXT* ctx, const CSSM_DATA* content, CSSM_DATA* out) {
  if (ctx == nullptr) return kNoContext;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, kNoContext);
  if (!has_bytes(content) || out == nullptr) return TI_SetResult(ctx, kNoInput);
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  return TI_SetResult(ctx, TI_Guarded([&] { return make(ctx, *content, out); }));
}

int T_VerifyDigestedData(T_CONTEXT* ctx, const CSSM_DATA* message, const CSSM_DATA* content) {
  if (ctx == nullptr) return kNoContext;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, kNoContext);
  // content may be null or empty, because check_digest needs it only when the message carries
  // none.
  if (!has_bytes(message)) return TI_SetResult(ctx, kNoInput);
  return TI_SetResult(ctx, TI_Guarded([&] { return check(ctx, *message, content); }));
}

int T_GetDigestedDataContent(T_CONTEXT* ctx, const CSSM_DATA* message, CSSM_DATA* out) {
  if (ctx == nullptr) return kNoContext;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, kNoContext);
  if (!has_bytes(message) || out == nullptr) return TI_SetResult(ctx, kNoInput);
  return TI_SetResult(ctx, TI_Guarded([&] { return content_of(ctx, *message, out); }));
}
