// Taking the content and the signer's certificate out of a signed message.
#include "foundation/asn1/cms_enveloped.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "services/cms/cms_internal.h"
#include "services/cms/cms_message.h"
#include "services/cms/signed_data.h"
#include "storage/config/verify_context.h"

namespace {

using tk::cms::has_bytes;

// Runs a reader on the decoded message with the checks both readers share.
template <class Reader>
int read_message(T_CONTEXT* ctx, const CSSM_DATA* message, CSSM_DATA* out, Reader&& reader) {
  if (ctx == nullptr) return T_ERR_CMS_NO_CONTEXT;
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  if (vctx == nullptr) return TI_SetResult(ctx, T_ERR_CMS_NO_CONTEXT);
  // Up to this check *out is left as the caller had it; afterwards it is empty unless the reader
  // fills it.
  if (!has_bytes(message) || out == nullptr) return TI_SetResult(ctx, T_ERR_CMS_INPUT);
  *out = CSSM_DATA{0, nullptr};
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  // The decoded message and its world end with this call, so a reader must put a copy or a fresh
  // encoding into *out, never a pointer into the message.
  return TI_SetResult(ctx, TI_Guarded([&] {
                        tk::cms::DecodedMessage decoded(ctx, world.get());
                        if (const int rc = decoded.decode(vctx, message); rc != T_OK) return rc;
                        return reader(vctx, world.get(), decoded);
                      }));
}

}  // namespace

int T_GetSignedDataContent(T_CONTEXT* ctx, const CSSM_DATA* message, CSSM_DATA* out) {
  return read_message(ctx, message, out,
                      [&](T_VERIFY_CONTEXT*, T_ASN1_WORLD*, const tk::cms::DecodedMessage& m) {
                        if (m.type() != T_CMS_SIGNED) return T_ERR_CMS_OTHER_TYPE;
                        const auto& content = m.as<asn1::SignedData>().encapContentInfo.eContent;
                        // A detached signature carries no content, which gets its own code instead
                        // of an empty block.
                        if (!content) return T_ERR_CMS_NO_ECONTENT;
                        return tk::cms::copy_block(ctx, *content, out);
                      });
}

int T_GetSignerCert(T_CONTEXT* ctx, const CSSM_DATA* message, CSSM_DATA* out) {
  return read_message(
      ctx, message, out,
      [&](T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const tk::cms::DecodedMessage& m) {
        if (m.type() != T_CMS_SIGNED && m.type() != T_CMS_SIGNED_AND_ENVELOPED)
          return T_ERR_CMS_OTHER_TYPE;
        // m.content() is untyped, and the finder casts it by the type passed along, so the two
        // must come from the same message. The search concerns the first signer.
        const asn1::Certificate* cert = TI_FindSignerCert(vctx, m.content(), m.type());
        if (cert == nullptr) return T_ERR_CMS_NO_SIGNER_CERT;
        // The certificate found lies inside the decoded message and is encoded while that is still
        // alive.
        return tk::cms::encode_block(ctx, world, asn1::pdu::kCertificate, cert, out);
      });
}
