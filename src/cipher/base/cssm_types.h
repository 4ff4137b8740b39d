// The CDSA 1.2 types and numbers of the crypto service layer: key records,
// operation contexts and their attributes, algorithm, mode and padding
// numbers. Ids up to 49 follow the CDSA numbering; 81 and above are this
// library's own.
#pragma once

#include <cstdint>

#include "env/cssm_data.h"

// The provider handle (not examined; callers pass 100) and the context
// handle, which is the address of the working context and so as wide as a
// pointer.
using CSSM_CSP_HANDLE = uint32_t;
using CSSM_CC_HANDLE = uintptr_t;

struct CSSM_GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

// A date as eight ASCII digits: YYYY MM DD.
struct CSSM_DATE {
  uint8_t Year[4];
  uint8_t Month[2];
  uint8_t Day[2];
};

struct CSSM_KEYHEADER {
  uint32_t HeaderVersion;  // always 2
  CSSM_GUID CspId;         // the provider that made the key
  uint32_t BlobType;       // CSP_KEYBLOB_*
  uint32_t Format;         // CSP_KEYFORMAT_*
  uint32_t AlgorithmId;    // CSSM_ALGID_* / ALGID_*
  uint32_t KeyClass;       // CSSM_KEYCLASS_*
  uint32_t KeySizeInBits;  // 8 x KeyData.Length: the stored key data, not the modulus
  uint32_t KeyAttr;
  uint32_t KeyUsage;
  CSSM_DATE StartDate;  // zero when not given
  CSSM_DATE EndDate;
  uint32_t WrapAlgorithmId;
  uint32_t WrapMode;
  uint32_t Reserved;
};
static_assert(sizeof(CSSM_KEYHEADER) == 76, "the CDSA key header has no padding");

// KeyData holds a symmetric key's expanded schedule, or a public-key
// algorithm's DER key. Length and Data agree: both zero (the service then
// allocates with the C heap) or both set, Length being the buffer's size.
struct CSSM_KEY {
  CSSM_KEYHEADER KeyHeader;
  CSSM_DATA KeyData;
};

inline constexpr uint32_t CSSM_KEYHEADER_VERSION = 2;

inline constexpr uint32_t CSSM_KEYCLASS_PUBLIC_KEY = 0;
inline constexpr uint32_t CSSM_KEYCLASS_PRIVATE_KEY = 1;
inline constexpr uint32_t CSSM_KEYCLASS_SESSION_KEY = 2;

// Blob types and formats of the keys this provider makes and wraps.
inline constexpr uint32_t CSP_KEYBLOB_PLAIN = 2;
inline constexpr uint32_t CSP_KEYBLOB_WRAPPED_SECRET = 3;
inline constexpr uint32_t CSP_KEYBLOB_WRAPPED_OTHER = 4;
inline constexpr uint32_t CSP_KEYFORMAT_PLAIN = 0;
inline constexpr uint32_t CSP_KEYFORMAT_WRAPPED = 7;

// One attribute of an operation context. The value is one machine word; the
// attribute type's top nibble says which member it is. AttributeLength is
// never read.
struct CSSM_CONTEXT_ATTRIBUTE {
  uint32_t AttributeType;
  uint32_t AttributeLength;
  union {
    uint32_t Uint32;
    CSSM_KEY* Key;
    CSSM_DATA* Data;
    CSSM_DATE* Date;
  } Attribute;
};

// The context header. The attribute array belongs to whoever built the
// context (the builders put it in the caller's holder).
struct CSSM_CONTEXT {
  uint32_t ContextType;    // CSSM_ALGCLASS_*
  uint32_t AlgorithmType;  // algorithm id
  uint32_t Reserved;
  uint32_t NumberOfAttributes;
  CSSM_CONTEXT_ATTRIBUTE* ContextAttributes;
};

// Context types.
inline constexpr uint32_t CSSM_ALGCLASS_SIGNATURE = 3;
inline constexpr uint32_t CSSM_ALGCLASS_SYMMETRIC = 4;
inline constexpr uint32_t CSSM_ALGCLASS_DIGEST = 5;
inline constexpr uint32_t CSSM_ALGCLASS_RANDOMGEN = 6;
inline constexpr uint32_t CSSM_ALGCLASS_MAC = 8;
inline constexpr uint32_t CSSM_ALGCLASS_ASYMMETRIC = 9;
inline constexpr uint32_t CSSM_ALGCLASS_KEYGEN = 10;

// Attribute types.
inline constexpr uint32_t CSSM_ATTRIBUTE_KEY = 0x40000003;             // Key
inline constexpr uint32_t CSSM_ATTRIBUTE_INIT_VECTOR = 0x20000004;     // Data
inline constexpr uint32_t CSSM_ATTRIBUTE_PADDING = 0x10000006;         // Uint32, CSSM_PADDING_*
inline constexpr uint32_t CSSM_ATTRIBUTE_KEY_LENGTH = 0x1000000a;      // Uint32
inline constexpr uint32_t CSSM_ATTRIBUTE_BLOCK_SIZE = 0x1000000c;      // Uint32, key-pair bytes
inline constexpr uint32_t CSSM_ATTRIBUTE_OUTPUT_SIZE = 0x1000000d;     // Uint32, random bytes
inline constexpr uint32_t CSSM_ATTRIBUTE_ROUNDS = 0x1000000e;          // Uint32
inline constexpr uint32_t CSSM_ATTRIBUTE_MODE = 0x10000013;            // Uint32, CSSM_ALGMODE_*
inline constexpr uint32_t CSSM_ATTRIBUTE_EFFECTIVE_BITS = 0x10000014;  // Uint32
inline constexpr uint32_t CSSM_ATTRIBUTE_START_DATE = 0x60000015;      // Date
inline constexpr uint32_t CSSM_ATTRIBUTE_END_DATE = 0x60000016;        // Date

// Algorithm ids.
inline constexpr uint32_t CSSM_ALGID_CUSTOM = 1;  // the null cipher
inline constexpr uint32_t CSSM_ALGID_DH = 2;
inline constexpr uint32_t CSSM_ALGID_MD2 = 5;
inline constexpr uint32_t CSSM_ALGID_MD4 = 6;
inline constexpr uint32_t CSSM_ALGID_MD5 = 7;
inline constexpr uint32_t CSSM_ALGID_SHA1 = 8;
inline constexpr uint32_t CSSM_ALGID_RIPEMD = 11;
inline constexpr uint32_t CSSM_ALGID_DES = 14;
inline constexpr uint32_t CSSM_ALGID_3DES_2KEY_EDE = 18;
inline constexpr uint32_t CSSM_ALGID_IDEA = 20;
inline constexpr uint32_t CSSM_ALGID_RC2 = 21;
inline constexpr uint32_t CSSM_ALGID_RC5 = 22;
inline constexpr uint32_t CSSM_ALGID_RC4 = 23;
inline constexpr uint32_t CSSM_ALGID_BLOWFISH = 26;
inline constexpr uint32_t CSSM_ALGID_RSA = 40;
inline constexpr uint32_t CSSM_ALGID_DSA = 41;
inline constexpr uint32_t CSSM_ALGID_MD5WithRSA = 42;
inline constexpr uint32_t CSSM_ALGID_MD2WithRSA = 43;
inline constexpr uint32_t CSSM_ALGID_MD5Random = 46;
inline constexpr uint32_t CSSM_ALGID_DESRandom = 48;
inline constexpr uint32_t CSSM_ALGID_SHA1WithRSA = 49;
inline constexpr uint32_t ALGID_SHA1WithDSA = 81;
inline constexpr uint32_t ALGID_SEED = 88;
inline constexpr uint32_t ALGID_HAS160 = 89;
inline constexpr uint32_t ALGID_HAS160WithKCDSA = 90;
inline constexpr uint32_t ALGID_SHA256 = 92;
inline constexpr uint32_t ALGID_SHA256WithRSA = 92;  // the same id among the key-pair ids
inline constexpr uint32_t ALGID_SHA384 = 93;
inline constexpr uint32_t ALGID_SHA512 = 94;
inline constexpr uint32_t ALGID_KCDSA = 95;

// Modes (value of CSSM_ATTRIBUTE_MODE).
inline constexpr uint32_t CSSM_ALGMODE_ECB = 2;
inline constexpr uint32_t CSSM_ALGMODE_CBC = 4;
inline constexpr uint32_t CSSM_ALGMODE_CFB = 7;
inline constexpr uint32_t CSSM_ALGMODE_OFB = 10;

// Padding codes (value of CSSM_ATTRIBUTE_PADDING).
inline constexpr uint32_t CSSM_PADDING_NONE = 0;
inline constexpr uint32_t CSSM_PADDING_CUSTOM = 1;
inline constexpr uint32_t CSSM_PADDING_ZERO = 2;
inline constexpr uint32_t CSSM_PADDING_ONE = 3;
inline constexpr uint32_t CSSM_PADDING_ALTERNATE = 4;
inline constexpr uint32_t CSSM_PADDING_FF = 5;
inline constexpr uint32_t CSSM_PADDING_PKCS5 = 6;
inline constexpr uint32_t CSSM_PADDING_PKCS7 = 7;
inline constexpr uint32_t CSSM_PADDING_CIPHERSTEALING = 8;
inline constexpr uint32_t CSSM_PADDING_RANDOM = 9;
