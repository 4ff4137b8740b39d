/*
 * Builds service contexts in two steps: a create call allocates a context and lays out its
 * attribute list in the holder, then a set call translates toolkit codes through the tables and
 * fills in the fields. The context points back into its holder for the attributes, and the set
 * calls find an attribute by type, so a value whose type was not laid out is dropped. The
 * signature setter differs: it rewrites an existing context and its first attribute slot.
 */
#include "cipher/csp/builders.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "env/alloc.h"
#include "env/result.h"

namespace csp {

void create_context(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder, uint32_t contextType,
                    std::span<const uint32_t> attributeTypes) {
  // The count is checked before any write because the holder's attribute array has a fixed size; a
  // refused call leaves the holder as it was.
  if (holder == nullptr || attributeTypes.size() > CSP_HOLDER_ATTRIBUTES) return;
  T_CONTEXT* toolkit = session != nullptr ? session->context : nullptr;
  auto* context = static_cast<CSP_CONTEXT*>(T_Alloc(toolkit, 1, sizeof(CSP_CONTEXT)));
  // Stored before the null check, so that after a failed allocation the holder has no context and
  // later set calls do nothing.
  holder->context = context;
  if (context == nullptr) {
    TI_SetResult(toolkit, T_ERR_MEMORY);
    return;
  }
  // AlgorithmType is not written here, so its documented value of 0 before a set call rests on
  // T_Alloc returning zeroed memory.
  context->header.ContextType = contextType;
  context->header.NumberOfAttributes = static_cast<uint32_t>(attributeTypes.size());
  // The context borrows the holder's array: the holder must outlive it, and a copied holder's
  // context would still point at the first holder's attributes.
  context->header.ContextAttributes = holder->attributes;
  for (std::size_t i = 0; i < attributeTypes.size(); ++i) {
    holder->attributes[i] = CSSM_CONTEXT_ATTRIBUTE{};
    holder->attributes[i].AttributeType = attributeTypes[i];
  }
}

CSSM_CONTEXT_ATTRIBUTE* holder_attribute(CSP_CONTEXT_HOLDER* holder, uint32_t type) {
  return holder != nullptr ? find_attribute(holder->context, type) : nullptr;
}

void set_holder_uint32(CSP_CONTEXT_HOLDER* holder, uint32_t type, uint32_t value) {
  if (CSSM_CONTEXT_ATTRIBUTE* attribute = holder_attribute(holder, type)) {
    attribute->Attribute.Uint32 = value;
  }
}

}  // namespace csp

namespace {

struct CipherRow {
  // 64 bits wide so that signed and unsigned toolkit codes both compare by value: -1 and
  // 4294967295 stay distinct and match no row.
  int64_t code;
  uint32_t algorithmId;
  uint32_t ivLength;
};

// ivLength becomes the length of the context's own IV, so a new row must not exceed the size of
// builderIvBytes. Code 11 yields the same values as code 2; the key size is not passed on from
// here.
constexpr CipherRow kCipherCodes[] = {
    {0, CSSM_ALGID_DES, 8},      {1, CSSM_ALGID_3DES_2KEY_EDE, 8}, {2, CSSM_ALGID_RC2, 8},
    {3, CSSM_ALGID_RC4, 0},      {4, CSSM_ALGID_RC5, 8},           {5, CSSM_ALGID_IDEA, 8},
    {6, CSSM_ALGID_BLOWFISH, 8}, {11, CSSM_ALGID_RC2, 8},  // RC2 with a 40-bit key
};

struct CodeRow {
  int64_t code;
  uint32_t value;
};

constexpr CodeRow kModeCodes[] = {
    {0, CSSM_ALGMODE_ECB}, {1, CSSM_ALGMODE_CBC}, {2, CSSM_ALGMODE_CFB}, {3, CSSM_ALGMODE_OFB}};

constexpr CodeRow kHashCodes[] = {
    {0, CSSM_ALGID_MD2}, {1, CSSM_ALGID_MD5},    {2, CSSM_ALGID_SHA1},
    {3, CSSM_ALGID_MD4}, {4, CSSM_ALGID_RIPEMD}, {5, ALGID_HAS160},
    {6, ALGID_SHA256},   {7, ALGID_SHA384},      {8, ALGID_SHA512},
};

constexpr CodeRow kRandomKinds[] = {{0, CSSM_ALGID_DESRandom}, {1, CSSM_ALGID_MD5Random}};

constexpr CodeRow kMacCodes[] = {
    {0, CSSM_ALGID_DES}, {1, CSSM_ALGID_3DES_2KEY_EDE}, {2, CSSM_ALGID_MD5}};

constexpr CodeRow kSignatureCodes[] = {{0, CSSM_ALGID_MD2WithRSA},
                                       {1, CSSM_ALGID_MD5WithRSA},
                                       {2, CSSM_ALGID_SHA1WithRSA},
                                       {3, ALGID_SHA1WithDSA}};

constexpr std::array<uint8_t, CSP_BUILDER_IV_SIZE> kDefaultIv = {'5', '3', '8', '0',
                                                                 '7', '1', '4', '6'};

CSP_CONTEXT* holder_context(CSP_CONTEXT_HOLDER* holder) {
  return holder != nullptr ? holder->context : nullptr;
}

// An unknown code leaves the field alone, so a context set up a second time keeps its earlier
// algorithm.
void set_algorithm(CSP_CONTEXT* context, const CodeRow* row) {
  if (row != nullptr) context->header.AlgorithmType = row->value;
}

// The context's own IV: `length` bytes, the first of them from `source`, the
// rest zero.
CSSM_DATA* builder_iv(CSP_CONTEXT* context, uint32_t length, std::span<const uint8_t> source) {
  std::memset(context->builderIvBytes, 0, sizeof context->builderIvBytes);
  // The shortest of the three bounds the copy. For a length of 8, a 16-byte source gives its first
  // 8 bytes and a 5-byte one gives 5 bytes and three zeros; for RC4 the length is 0 and nothing is
  // copied.
  const std::size_t n =
      std::min<std::size_t>({source.size(), length, sizeof context->builderIvBytes});
  if (n != 0) std::memcpy(context->builderIvBytes, source.data(), n);
  context->builderIv.Length = length;
  context->builderIv.Data = context->builderIvBytes;
  return &context->builderIv;
}

std::span<const uint8_t> bytes_of(const CSSM_DATA& data) {
  // A null pointer counts as empty whatever Length says, so builder_iv then produces an all-zero
  // IV.
  if (data.Data == nullptr) return {};
  return {data.Data, data.Length};
}

// Stores the pointer, not a copy, so the key must live as long as the context is used.
void set_key(CSP_CONTEXT_HOLDER* holder, CSSM_KEY* key) {
  if (CSSM_CONTEXT_ATTRIBUTE* attribute = csp::holder_attribute(holder, CSSM_ATTRIBUTE_KEY)) {
    attribute->Attribute.Key = key;
  }
}

// Cipher, mode, key and IV are handled independently: an unknown cipher code still lets the mode
// and key be set.
void set_symmetric(CSP_CONTEXT_HOLDER* holder, int32_t cipherCode, uint32_t modeCode, CSSM_DATA* iv,
                   CSSM_KEY* key, bool defaultIv) {
  CSP_CONTEXT* context = holder_context(holder);
  if (context == nullptr) return;
  const CipherRow* cipher = csp::find_code(kCipherCodes, cipherCode);
  if (cipher != nullptr) context->header.AlgorithmType = cipher->algorithmId;

  const CodeRow* mode = csp::find_code(kModeCodes, modeCode);
  if (CSSM_CONTEXT_ATTRIBUTE* attribute = csp::holder_attribute(holder, CSSM_ATTRIBUTE_MODE);
      attribute != nullptr && mode != nullptr) {
    attribute->Attribute.Uint32 = mode->value;
  }
  set_key(holder, key);
  CSSM_CONTEXT_ATTRIBUTE* ivAttribute = csp::holder_attribute(holder, CSSM_ATTRIBUTE_INIT_VECTOR);
  if (ivAttribute == nullptr) return;
  // Without a row the IV length is unknown, so the caller's structure is referenced directly and
  // must stay alive. In the other branches the attribute points into the context, or is null.
  if (cipher == nullptr) {
    ivAttribute->Attribute.Data = iv;
  } else if (defaultIv) {
    ivAttribute->Attribute.Data = builder_iv(context, cipher->ivLength, kDefaultIv);
  } else {
    ivAttribute->Attribute.Data =
        iv != nullptr ? builder_iv(context, cipher->ivLength, bytes_of(*iv)) : nullptr;
  }
}

}  // namespace

void CSP_CreateSymmetricContext(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder) {
  static constexpr uint32_t kTypes[] = {CSSM_ATTRIBUTE_KEY, CSSM_ATTRIBUTE_PADDING,
                                        CSSM_ATTRIBUTE_MODE, CSSM_ATTRIBUTE_INIT_VECTOR};
  csp::create_context(session, holder, CSSM_ALGCLASS_SYMMETRIC, kTypes);
  // Does nothing if the creation failed, as no attribute is found. The set calls below do not
  // change the padding.
  csp::set_holder_uint32(holder, CSSM_ATTRIBUTE_PADDING, CSSM_PADDING_PKCS5);
}

void CSP_SetSymmetricAlgorithmDefIV(T_ASN1_SESSION*, CSP_CONTEXT_HOLDER* holder, int32_t cipherCode,
                                    uint32_t modeCode, CSSM_DATA* iv, CSSM_KEY* key) {
  set_symmetric(holder, cipherCode, modeCode, iv, key, true);
}

void CSP_SetSymmetricAlgorithm(T_ASN1_SESSION*, CSP_CONTEXT_HOLDER* holder, int32_t cipherCode,
                               uint32_t modeCode, CSSM_DATA* iv, CSSM_KEY* key) {
  set_symmetric(holder, cipherCode, modeCode, iv, key, false);
}

void CSP_CreateDigestContext(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder) {
  csp::create_context(session, holder, CSSM_ALGCLASS_DIGEST, {});
}

void CSP_SetDigestAlgorithm(T_ASN1_SESSION*, CSP_CONTEXT_HOLDER* holder, int32_t hashCode) {
  if (CSP_CONTEXT* context = holder_context(holder)) {
    set_algorithm(context, csp::find_code(kHashCodes, hashCode));
  }
}

void CSP_CreateRandomGenContext(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder) {
  static constexpr uint32_t kTypes[] = {CSSM_ATTRIBUTE_OUTPUT_SIZE};
  csp::create_context(session, holder, CSSM_ALGCLASS_RANDOMGEN, kTypes);
}

void CSP_SetRandomAlgorithm(T_ASN1_SESSION*, CSP_CONTEXT_HOLDER* holder, int32_t kind,
                            uint32_t outputSize) {
  CSP_CONTEXT* context = holder_context(holder);
  if (context == nullptr) return;
  set_algorithm(context, csp::find_code(kRandomKinds, kind));
  // Written even when the kind has no row.
  csp::set_holder_uint32(holder, CSSM_ATTRIBUTE_OUTPUT_SIZE, outputSize);
}

void CSP_CreateMacContext(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder) {
  static constexpr uint32_t kTypes[] = {CSSM_ATTRIBUTE_KEY};
  csp::create_context(session, holder, CSSM_ALGCLASS_MAC, kTypes);
}

void CSP_SetMacAlgorithm(T_ASN1_SESSION*, CSP_CONTEXT_HOLDER* holder, CSSM_KEY* key,
                         uint32_t macCode) {
  CSP_CONTEXT* context = holder_context(holder);
  if (context == nullptr) return;
  set_algorithm(context, csp::find_code(kMacCodes, macCode));
  set_key(holder, key);
}

void CSP_SetSignatureAlgorithm(T_ASN1_SESSION*, CSP_CONTEXT_HOLDER* holder, CSSM_KEY* key,
                               uint32_t signatureCode) {
  CSP_CONTEXT* context = holder_context(holder);
  if (context == nullptr) return;
  // Overwrites whatever the create call laid out in slot 0, and does so before the code is looked
  // up. With an unknown code the context keeps its type and attribute count, so on a digest
  // context the count stays 0.
  holder->attributes[0] = CSSM_CONTEXT_ATTRIBUTE{};
  holder->attributes[0].AttributeType = CSSM_ATTRIBUTE_KEY;
  holder->attributes[0].Attribute.Key = key;
  const CodeRow* row = csp::find_code(kSignatureCodes, signatureCode);
  if (row == nullptr) return;
  context->header.ContextType = CSSM_ALGCLASS_SIGNATURE;
  // Hides any further attributes from an earlier create call: a symmetric context goes from four
  // to one.
  context->header.NumberOfAttributes = 1;
  context->header.ContextAttributes = holder->attributes;
  context->header.AlgorithmType = row->value;
  // Changes the caller's key object, so a key shared between contexts carries the algorithm of the
  // latest call.
  if (key != nullptr) key->KeyHeader.AlgorithmId = row->value;
}
