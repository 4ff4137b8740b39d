/*
 * Decodes a CMS message into its content value and reports which content type it was. The input is
 * tried as a ContentInfo first, and its OID then selects the PDU for the inner bytes; only when
 * that outer decode fails are the bare types tried in turn. One table ties type number, OID and
 * PDU together, and the same table picks the PDU when the value is freed. The type reported by
 * decoding must therefore be handed back with the content.
 */
#include "services/cms/cms_message.h"

#include <cstring>
#include <string>

#include "foundation/asn1/cms_signed.h"
#include "foundation/asn1/glue.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "services/cms/cms_codes.h"
#include "storage/config/verify_context.h"

namespace {

struct ContentType {
  int type;
  asn1::OidLiteral oid;
  int pdu;
};

constexpr ContentType kContentTypes[] = {
    {T_CMS_SIGNED, asn1::oids::kSignedData, asn1::pdu::kSignedData},
    {T_CMS_ENVELOPED, asn1::oids::kEnvelopedData, asn1::pdu::kEnvelopedData},
    {T_CMS_SIGNED_AND_ENVELOPED, asn1::oids::kSignedAndEnvelopedData,
     asn1::pdu::kSignedAndEnvelopedData},
    {T_CMS_DIGESTED, asn1::oids::kDigestedData, asn1::pdu::kDigestedData},
    {T_CMS_ENCRYPTED, asn1::oids::kEncryptedData, asn1::pdu::kEncryptedData},
    {T_CMS_AUTHENTICATED, asn1::oids::kAuthenticatedData, asn1::pdu::kAuthenticatedData},
};

// The types a message may be without its ContentInfo, in the order tried.
constexpr int kBareTypes[] = {T_CMS_SIGNED, T_CMS_ENVELOPED, T_CMS_SIGNED_AND_ENVELOPED};

// The diagnostic goes to the detail text, and back into the world, whose
// release would otherwise copy a later attempt's over it.
void keep_diagnostic(T_CONTEXT* ctx, T_ASN1_WORLD* world, const std::string& text) {
  // std::string::copy writes no terminator, so clearing the buffer first and copying at most its
  // size less one keeps the text terminated, cut short if too long.
  std::memset(ctx->detailText, 0, sizeof ctx->detailText);
  text.copy(ctx->detailText, sizeof ctx->detailText - 1);
  std::memset(world->diagText, 0, sizeof world->diagText);
  text.copy(world->diagText, sizeof world->diagText - 1);
}

bool decode_as(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pdu, const uint8_t* data,
               std::size_t length, void** value) {
  const T_ASN1_BUFFER in{static_cast<uint32_t>(length), const_cast<uint8_t*>(data)};
  // The length test runs before the decoder is called, so a size whose cast to 32 bits lost its
  // high part is never decoded.
  return length <= UINT32_MAX && T_DecodeAsn1(ctx, world, &pdu, &in, value) == 0;
}

int decode_message(T_CONTEXT* ctx, T_ASN1_WORLD* world, const CSSM_DATA& message, int* type,
                   void** content) {
  tk::PduValue<asn1::ContentInfo> info(ctx, world, asn1::pdu::kContentInfo);
  if (info.decode(message.Data, message.Length)) {
    for (const ContentType& row : kContentTypes) {
      if (info.get()->contentType != asn1::Oid(row.oid)) continue;
      const std::vector<uint8_t> empty;
      // A ContentInfo without content is passed on as zero bytes, leaving the decoder to judge it.
      const auto& inner = info.get()->content ? info.get()->content->encoding : empty;
      if (!decode_as(ctx, world, row.pdu, inner.data(), inner.size(), content)) {
        keep_diagnostic(ctx, world, T_GetAsn1ErrorText(ctx, world));
        return T_ERR_ASN1_DECODE;
      }
      *type = row.type;
      return T_OK;
    }
    // Once the input has decoded as a ContentInfo, the bare types are not tried, even when its OID
    // is unknown.
    return T_ERR_CMS_UNKNOWN_TYPE;
  }
  // Copied before the loop, because each further attempt may replace the world's diagnostic.
  const std::string diagnostic = T_GetAsn1ErrorText(ctx, world);
  for (const int bare : kBareTypes) {
    // A bare EnvelopedData, for instance, fails as SignedData, decodes on the second try and
    // reports type 2. A bare DigestedData is not among the tries.
    if (decode_as(ctx, world, TI_CmsContentPdu(bare), message.Data, message.Length, content)) {
      *type = bare;
      return T_OK;
    }
  }
  keep_diagnostic(ctx, world, diagnostic);
  return T_ERR_ASN1_DECODE;
}

}  // namespace

int TI_CmsContentPdu(int type) {
  for (const ContentType& row : kContentTypes)
    if (row.type == type) return row.pdu;
  return 0;
}

int TI_DecodeCmsMessage(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const CSSM_DATA* message,
                        int* type, void** content) {
  if (vctx == nullptr) return T_ERR_CMS_NO_CONTEXT;
  T_CONTEXT* ctx = vctx->owner;
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (message == nullptr || message->Data == nullptr || message->Length == 0 || type == nullptr ||
      content == nullptr) {
    return TI_SetResult(ctx, T_ERR_CMS_INPUT);
  }
  *content = nullptr;
  return TI_SetResult(
      ctx, TI_Guarded([&] { return decode_message(ctx, world, *message, type, content); }));
}

void TI_FreeCmsContent(T_CONTEXT* ctx, T_ASN1_WORLD* world, int type, void* content) {
  // The null test also covers a DecodedMessage that never decoded, whose type is still 0 and has
  // no PDU.
  if (content != nullptr) T_FreeAsn1Value(ctx, world, TI_CmsContentPdu(type), content);
}
