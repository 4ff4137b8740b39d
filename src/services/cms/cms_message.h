// The CMS content types the toolkit reads, and the decoder every CMS
// reader starts with: a ContentInfo of one of six types, or one of three
// content types without its ContentInfo.
#pragma once

#include <utility>

#include "env/asn1_world.h"
#include "env/context.h"
#include "env/cssm_data.h"

struct T_VERIFY_CONTEXT;

// The content-type numbers.
enum T_CMS_CONTENT_TYPE : int {
  T_CMS_SIGNED = 1,                // SignedData
  T_CMS_ENVELOPED = 2,             // EnvelopedData
  T_CMS_SIGNED_AND_ENVELOPED = 3,  // SignedAndEnvelopedData
  T_CMS_DIGESTED = 4,              // DigestedData
  T_CMS_ENCRYPTED = 5,             // EncryptedData
  T_CMS_AUTHENTICATED = 6,         // AuthenticatedData
};

// The PDU number of a content type's value (asn1/pdu_numbers.h); 0 for a
// number outside the six.
int TI_CmsContentPdu(int type);

// Decodes a message on the world: *type gets the content-type number and
// *content the decoded value (asn1::SignedData and its kin, by the PDU of
// the type), which the caller frees with TI_FreeCmsContent. A ContentInfo
// is decoded first; when the input is none, it is read as a bare
// SignedData, EnvelopedData or SignedAndEnvelopedData, the first that
// decodes. 0; 60000 null verification context (-1 without its toolkit
// context); 60001 empty message or null outputs; 60013 a ContentInfo of
// another type; 10002 nothing decodes (the ContentInfo attempt's
// diagnostic in the detail text); 20006. Stored.
int TI_DecodeCmsMessage(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const CSSM_DATA* message,
                        int* type, void** content);

// Frees a value TI_DecodeCmsMessage made (null does nothing).
void TI_FreeCmsContent(T_CONTEXT* ctx, T_ASN1_WORLD* world, int type, void* content);

namespace tk::cms {

// A decoded message owned for one operation; declare it after the world.
class DecodedMessage {
 public:
  DecodedMessage(T_CONTEXT* ctx, T_ASN1_WORLD* world) : ctx_(ctx), world_(world) {}
  ~DecodedMessage() { TI_FreeCmsContent(ctx_, world_, type_, content_); }
  DecodedMessage(const DecodedMessage&) = delete;
  DecodedMessage& operator=(const DecodedMessage&) = delete;

  // TI_DecodeCmsMessage's code.
  int decode(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* message) {
    return TI_DecodeCmsMessage(vctx, world_, message, &type_, &content_);
  }
  int type() const { return type_; }
  const void* content() const { return content_; }
  // The value as the type its number names; the caller checks type().
  template <class T>
  const T& as() const {
    return *static_cast<const T*>(content_);
  }

 private:
  T_CONTEXT* ctx_;
  T_ASN1_WORLD* world_;
  int type_ = 0;
  void* content_ = nullptr;
};

}  // namespace tk::cms
