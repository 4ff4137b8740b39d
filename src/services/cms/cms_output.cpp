#include "services/cms/cms_output_internal.h"

#include <string>

#include "foundation/asn1/cms_enveloped.h"
#include "storage/config/verify_context.h"

namespace tk::cms {

namespace {

constexpr asn1::OidLiteral kTypes[] = {
    asn1::oids::kSignedData,   asn1::oids::kEnvelopedData, asn1::oids::kSignedAndEnvelopedData,
    asn1::oids::kDigestedData, asn1::oids::kEncryptedData, asn1::oids::kAuthenticatedData,
};

template <class T>
bool decodes_as(std::span<const uint8_t> bytes) {
  return asn1::decode<T>(bytes, "") != nullptr;
}

}  // namespace

int message_content(T_CONTEXT* ctx, std::span<const uint8_t> message, int* type, Bytes& content) {
  if (message.empty()) return kNoInput;
  std::string diag;
  if (auto info = asn1::decode<asn1::ContentInfo>(message, "ContentInfo", &diag)) {
    for (std::size_t i = 0; i < std::size(kTypes); ++i) {
      if (!(info->contentType == kTypes[i])) continue;
      if (!info->content) {
        set_detail_text(ctx, "ContentInfo: no content");
        return T_ERR_ASN1_DECODE;
      }
      *type = static_cast<int>(i) + 1;
      content = std::move(info->content->encoding);
      return T_OK;
    }
    return kUnknownContentType;
  }
  const int bare = decodes_as<asn1::SignedData>(message)               ? kSignedDataType
                   : decodes_as<asn1::EnvelopedData>(message)          ? kEnvelopedDataType
                   : decodes_as<asn1::SignedAndEnvelopedData>(message) ? kSignedAndEnvelopedDataType
                                                                       : 0;
  if (bare == 0) {
    set_detail_text(ctx, diag);
    return T_ERR_ASN1_DECODE;
  }
  *type = bare;
  content.assign(message.begin(), message.end());
  return T_OK;
}

int hand_out_message(T_CONTEXT* ctx, const asn1::OidLiteral& type, const Bytes& content,
                     CSSM_DATA* out) {
  if (ctx->verifyCtx == nullptr || ctx->verifyCtx->contentInfoWrap == 0)
    return hand_out(ctx, content, out);
  const asn1::ContentInfo info{type, asn1::Any{content}};
  Bytes wrapped;
  std::string diag;
  if (!asn1::encode(info, wrapped, false, nullptr, &diag)) {
    set_detail_text(ctx, diag);
    return T_ERR_ASN1_ENCODE;
  }
  return hand_out(ctx, wrapped, out);
}

}  // namespace tk::cms
