// The toolkit's interface to the ASN.1 codec: working worlds copied from
// the environment's template world, one wrapper per codec operation, the
// one-shot encode and decode by PDU number with the toolkit's result codes,
// and ObjectID values.
//
// The wrappers answer with the codec's own numbers (0 success, T_ASN1_ERR_*
// otherwise) and leave the world's diagnostic text; the one-shot functions
// answer with the toolkit's codes and store them in the context.
#pragma once

#include <cstdint>
#include <string_view>

#include "env/asn1_world.h"
#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/oid.h"

// The C form of an OBJECT IDENTIFIER: its content octets (no identifier,
// no length octets).
struct ObjectID {
  uint16_t length;
  uint8_t* value;
};

// An encoding handed to or made by the codec. Empty (0, null) asks the
// encoder to allocate; a buffer made so is freed with T_FreeAsn1Buffer.
struct T_ASN1_BUFFER {
  uint32_t length;
  uint8_t* value;
};

// Dotted decimal text of an OID, not counted with its terminating NUL.
struct T_ASN1_DOTTED_TEXT {
  uint32_t length;
  char* value;
};

// The codec's own numbers.
inline constexpr int T_ASN1_ERR_PDU = 1;    // no type has this PDU number
inline constexpr int T_ASN1_ERR_DATA = 2;   // the input does not decode
inline constexpr int T_ASN1_ERR_VALUE = 3;  // the value cannot be encoded
inline constexpr int T_ASN1_ERR_MEMORY = 4;
inline constexpr int T_ASN1_ERR_ARGUMENT = 5;  // a null pointer or an unknown rules word
inline constexpr int T_ASN1_ERR_SPACE = 6;     // the caller's buffer is too small
inline constexpr int T_ASN1_ERR_WORLD = 7;     // no template world, or a world not copied from it
inline constexpr int T_ASN1_ERR_NOT_EQUAL = 8;

int T_CopyAsn1World(T_CONTEXT* ctx, T_ASN1_WORLD* world, int flags);
void T_ReleaseAsn1World(T_CONTEXT* ctx, T_ASN1_WORLD* world);
int T_EncodeAsn1(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pdu, const void* value,
                 T_ASN1_BUFFER* out);
int T_DecodeAsn1(T_CONTEXT* ctx, T_ASN1_WORLD* world, const int* pdu, const T_ASN1_BUFFER* in,
                 void** value);
int T_FreeAsn1Buffer(T_CONTEXT* ctx, T_ASN1_WORLD* world, void* buffer);
int T_FreeAsn1Value(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pdu, void* value);
const char* T_GetAsn1ErrorText(T_CONTEXT* ctx, T_ASN1_WORLD* world);
int T_PrintAsn1Value(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pdu, const void* value);
int T_SetAsn1Flags(T_CONTEXT* ctx, T_ASN1_WORLD* world, uint32_t rules);
int T_CompareAsn1Value(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pdu, const void* a, const void* b);
int T_CopyAsn1Value(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pdu, const void* source, void** copy);
int T_DotTextToOid(T_CONTEXT* ctx, T_ASN1_WORLD* world, const char* dotted, ObjectID* oid);
int T_OidToDotText(T_CONTEXT* ctx, T_ASN1_WORLD* world, const ObjectID* oid,
                   T_ASN1_DOTTED_TEXT* text);

// One-shot forms: 0, -1 (null context), 10000 (no world), 10001 (encoding
// failed), 20006 (memory); the output is a T_Alloc block.
int T_EncodePdu(T_CONTEXT* ctx, int pdu, const void* value, CSSM_DATA* out);
// 0, 10000, 10002. Certificates (89) and revocation lists (96) are also
// accepted as Base64 text.
int T_DecodePdu(T_CONTEXT* ctx, int pdu, const CSSM_DATA* in, void** value);
// Decodes DER, and when that fails the same bytes read as Base64 text:
// 0, or -1 with 10002 stored.
int T_DecodeDerOrBase64(T_CONTEXT* ctx, T_ASN1_WORLD* world, const int* pdu,
                        const T_ASN1_BUFFER* in, void** value);

// The destination gets a T_Alloc copy of the contents (null and 20006
// stored when memory runs out).
void T_CopyOid(T_CONTEXT* ctx, ObjectID* destination, const ObjectID* source);
// 0 when the lengths and the contents are equal, else 1.
int T_CompareOid(T_CONTEXT* ctx, const ObjectID* a, const ObjectID* b);

// Between the C form and the codec's: a view of an Oid's contents (valid
// while the Oid lives; never written through) and an Oid of an ObjectID.
ObjectID TI_OidView(const asn1::Oid& oid);
ObjectID TI_OidView(const asn1::OidLiteral& oid);
asn1::Oid TI_OidOf(const ObjectID& oid);
