/*
 * Fills in key headers and prepares key-generation contexts. A cipher code is looked up in a
 * table, and the row found sets the context's algorithm, its key-length attribute and upper limits
 * on the caller's lengths; the RSA code takes its own path, which rebuilds the context header and
 * hands out the public exponent. No key is generated here: the results are left in the holder and
 * in the caller's key and data records.
 */
#include "cipher/csp/key_records.h"

#include <algorithm>
#include <cstring>

#include "cipher/block64/blowfish.h"
#include "cipher/block64/des.h"
#include "cipher/block64/idea.h"
#include "cipher/block64/rc2.h"
#include "cipher/block64/rc4.h"
#include "cipher/block64/rc5.h"
#include "cipher/csp/builders.h"

namespace {

// The key data of a symmetric key is the algorithm's expanded schedule; RC5's
// is its whole key record, the rounds count included.
constexpr uint32_t kRc5KeyData = sizeof(RC5_KEY_RECORD);
// These sizes go out to callers as key lengths, so a change in a structure's layout must stop the
// build and not silently alter them.
static_assert(sizeof(DES_KEY_SCHEDULE) == 128 && sizeof(DES3_KEY_SCHEDULE2) == 256 &&
              sizeof(RC2_KEY_SCHEDULE) == 128 && sizeof(RC4_KEY_STATE) == 1032 &&
              kRc5KeyData == 140 && sizeof(IDEA_KEY_RECORD) == 432 &&
              sizeof(BLOWFISH_KEY_STATE) == 4168);

// The code is 64 bits wide, which holds both a signed 32-bit cipher code and an unsigned 32-bit
// modulus size without change.
struct KeyGenRow {
  int64_t code;
  uint32_t algorithmId;
  uint32_t keyData;    // the key-length attribute and the key's KeyData.Length; 0: not set
  uint32_t keyLength;  // octets of key material taken
};

// Code 7 has no row because CSP_SetKeyGenAlgorithm handles it before searching. Codes 2 and 11
// choose the same algorithm and differ in their sizes: 16 octets of material are cut to 8 for code
// 2 and to 5 for code 11.
constexpr KeyGenRow kKeyGenCodes[] = {
    {0, CSSM_ALGID_DES, sizeof(DES_KEY_SCHEDULE), 8},
    {1, CSSM_ALGID_3DES_2KEY_EDE, sizeof(DES3_KEY_SCHEDULE2), 16},
    {2, CSSM_ALGID_RC2, sizeof(RC2_KEY_SCHEDULE), 8},
    {3, CSSM_ALGID_RC4, sizeof(RC4_KEY_STATE), 8},
    {4, CSSM_ALGID_RC5, kRc5KeyData, 26},
    {5, CSSM_ALGID_IDEA, sizeof(IDEA_KEY_RECORD), 16},
    {6, CSSM_ALGID_BLOWFISH, sizeof(BLOWFISH_KEY_STATE), 8},
    {8, CSSM_ALGID_DSA, 0, 8},
    {11, CSSM_ALGID_RC2, 40, 5},  // the 40-bit key: the key length in bits stands here
};

constexpr int32_t kRsaCode = 7;
constexpr uint32_t kRsaKeyDataCapacity = 2000;
constexpr uint8_t kRsaPublicExponent[] = {0x01, 0x00, 0x01};

struct BlockSizeRow {
  int64_t code;  // modulus bits
  uint32_t bytes;
};
constexpr BlockSizeRow kRsaSizes[] = {{512, 64}, {1024, 128}, {2048, 256}};

constexpr uint32_t kKeyGenAttributes[] = {CSSM_ATTRIBUTE_KEY_LENGTH, CSSM_ATTRIBUTE_BLOCK_SIZE};

// Takes the smaller of the two lengths: with a limit of 8, 16 becomes 8 and 5 stays 5. Null is
// ignored, so callers may leave out optional records.
void lower_length(CSSM_DATA* data, uint32_t length) {
  if (data != nullptr) data->Length = std::min(data->Length, length);
}

void lower_key_data(CSSM_KEY* key, uint32_t length) {
  if (key != nullptr) lower_length(&key->KeyData, length);
}

// The holder and its context must not be null; CSP_SetKeyGenAlgorithm checks both before calling.
void set_rsa(CSP_CONTEXT_HOLDER* holder, uint32_t bits, CSSM_KEY* publicKey, CSSM_KEY* privateKey,
             CSSM_DATA* exponent) {
  CSSM_CONTEXT& header = holder->context->header;
  header.ContextType = CSSM_ALGCLASS_KEYGEN;
  header.AlgorithmType = CSSM_ALGID_SHA1WithRSA;
  header.NumberOfAttributes = std::size(kKeyGenAttributes);
  header.ContextAttributes = holder->attributes;
  // The attribute types are written again before the block size is set by type below.
  for (std::size_t i = 0; i < std::size(kKeyGenAttributes); ++i) {
    holder->attributes[i].AttributeType = kKeyGenAttributes[i];
  }
  if (const BlockSizeRow* size = csp::find_code(kRsaSizes, bits)) {
    csp::set_holder_uint32(holder, CSSM_ATTRIBUTE_BLOCK_SIZE, size->bytes);
  }
  lower_key_data(publicKey, kRsaKeyDataCapacity);
  lower_key_data(privateKey, kRsaKeyDataCapacity);
  if (exponent != nullptr && exponent->Data != nullptr) {
    std::memcpy(exponent->Data, kRsaPublicExponent, sizeof kRsaPublicExponent);
    exponent->Length = sizeof kRsaPublicExponent;
  }
}

}  // namespace

// The header is cleared before the dates are read, so neither date pointer may point into that
// same header. A date that is not given stays zero.
void CSP_SetKeyHeader(CSSM_KEYHEADER* header, uint32_t blobType, uint32_t format,
                      uint32_t algorithmId, uint32_t keyClass, uint32_t keySizeInBits,
                      uint32_t keyAttr, uint32_t keyUsage, const CSSM_DATE* startDate,
                      const CSSM_DATE* endDate, uint32_t wrapAlgorithmId, uint32_t wrapMode) {
  if (header == nullptr) return;
  *header = CSSM_KEYHEADER{};
  header->HeaderVersion = CSSM_KEYHEADER_VERSION;
  header->CspId = CSP_PROVIDER_GUID;
  header->BlobType = blobType;
  header->Format = format;
  header->AlgorithmId = algorithmId;
  header->KeyClass = keyClass;
  header->KeySizeInBits = keySizeInBits;
  header->KeyAttr = keyAttr;
  header->KeyUsage = keyUsage;
  if (startDate != nullptr) header->StartDate = *startDate;
  if (endDate != nullptr) header->EndDate = *endDate;
  header->WrapAlgorithmId = wrapAlgorithmId;
  header->WrapMode = wrapMode;
}

void CSP_CreateKeyGenContext(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder) {
  csp::create_context(session, holder, CSSM_ALGCLASS_KEYGEN, kKeyGenAttributes);
}

void CSP_SetKeyGenAlgorithm(T_ASN1_SESSION*, CSP_CONTEXT_HOLDER* holder, int32_t cipherCode,
                            uint32_t bits, CSSM_KEY* key, CSSM_KEY* secondKey,
                            CSSM_DATA* parameter) {
  // A holder whose context was not created is ignored, and the caller gets no sign of it.
  if (holder == nullptr || holder->context == nullptr) return;
  if (cipherCode == kRsaCode) {
    set_rsa(holder, bits, key, secondKey, parameter);
    return;
  }
  const KeyGenRow* row = csp::find_code(kKeyGenCodes, cipherCode);
  if (row == nullptr) return;
  holder->context->header.AlgorithmType = row->algorithmId;
  // A row with 0 here, as for DSA, leaves the key-length attribute and the key untouched and
  // limits only the parameter.
  if (row->keyData != 0) {
    csp::set_holder_uint32(holder, CSSM_ATTRIBUTE_KEY_LENGTH, row->keyData);
    lower_key_data(key, row->keyData);
  }
  lower_length(parameter, row->keyLength);
}
