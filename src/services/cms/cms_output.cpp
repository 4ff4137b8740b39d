/*
 * Hands out content that is already encoded, either copied as it stands or wrapped in a
 * ContentInfo, as the context's option says.
 */
#include "services/cms/cms_output_internal.h"

#include <string>

#include "storage/config/verify_context.h"

namespace tk::cms {

int hand_out_message(T_CONTEXT* ctx, const asn1::OidLiteral& type, const Bytes& content,
                     CSSM_DATA* out) {
  // A missing verification context counts as wrapping switched off, not as an error.
  if (ctx->verifyCtx == nullptr || ctx->verifyCtx->contentInfoWrap == 0)
    return copy_block(ctx, content, out);
  const asn1::ContentInfo info{type, asn1::Any{content}};
  Bytes wrapped;
  std::string diag;
  if (!asn1::encode(info, wrapped, false, nullptr, &diag)) {
    set_detail_text(ctx, diag);
    return T_ERR_ASN1_ENCODE;
  }
  return copy_block(ctx, wrapped, out);
}

}  // namespace tk::cms
