/*
 * Puts a plain function interface over the typed ASN.1 codec: a PDU number selects a registry
 * entry, whose operations encode, decode, print, compare, copy or destroy a value passed as void*.
 * A world carries the encoding rules, the trace hook and the text of the last failure through
 * these calls, and has to be filled by T_CopyAsn1World before use. T_EncodePdu and T_DecodePdu do
 * this for the caller with a world on the stack, and releasing it hands the failure text to the
 * context. Values that come out of decoding or copying go back through T_FreeAsn1Value under the
 * same PDU number.
 */
#include "foundation/asn1/glue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/registry.h"
#include "foundation/text/base64.h"
#include "plat/secure.h"

namespace {

// Cuts the text to fit and always terminates it: with size 8, a text of 10 characters leaves 7 and
// the zero. size must be at least 1, or size - 1 wraps around.
void copy_text(char* dest, std::size_t size, std::string_view text) {
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

void set_diag(T_ASN1_WORLD* world, std::string_view text) {
  copy_text(world->diagText, sizeof world->diagText, text);
}

// A world fit for an operation: copied from a template. The diagnostic of
// an earlier operation is cleared, so the text always tells of the last one.
int begin(T_ASN1_WORLD* world) {
  if (world == nullptr) return T_ASN1_ERR_ARGUMENT;
  // No text goes into a world that was never set up; the code is all the caller gets.
  if (world->initialised == 0) return T_ASN1_ERR_WORLD;
  world->diagText[0] = '\0';
  return 0;
}

// Hands the code back so that a caller can record the text and return in one statement.
int fail(T_ASN1_WORLD* world, int code, std::string_view text) {
  set_diag(world, text);
  return code;
}

// The same with a number in the text; formats without allocating.
int fail_with(T_ASN1_WORLD* world, int code, const char* before, long long n,
              const char* after = "") {
  std::snprintf(world->diagText, sizeof world->diagText, "%s%lld%s", before, n, after);
  return code;
}

// The registry entry of a PDU number, or a failure in the world.
const asn1::PduEntry* entry_of(T_ASN1_WORLD* world, int pdu) {
  // On null the text is already in the world; the caller only has to return T_ASN1_ERR_PDU and
  // must not overwrite it.
  const asn1::PduEntry* entry = asn1::find_pdu(pdu);
  if (entry == nullptr) fail_with(world, T_ASN1_ERR_PDU, "unknown PDU number ", pdu);
  return entry;
}

// What a wrapper answers when memory runs out inside the codec.
int out_of_memory(T_ASN1_WORLD* world) {
  // The world may be null, as a catch handler can't assume it was checked. Setting the text copies
  // into a fixed array and so needs no memory itself.
  if (world != nullptr) set_diag(world, "out of memory");
  return T_ASN1_ERR_MEMORY;
}

// A null pointer gives an empty view whatever the length says.
asn1::ByteView view_of(const uint8_t* data, uint32_t length) {
  return data != nullptr ? asn1::ByteView(data, length) : asn1::ByteView();
}

// Decodes into a new value; the diagnostic stays in `diag`.
int decode_to(T_ASN1_WORLD* world, int pdu, asn1::ByteView input, void** value, std::string& diag) {
  const asn1::PduEntry* entry = entry_of(world, pdu);
  if (entry == nullptr) return T_ASN1_ERR_PDU;
  *value = entry->ops->decode(input, entry->name, diag);
  // A null value is the codec's sign of failure. Its reason is only in diag here; T_DecodeAsn1
  // moves it to the world.
  return *value != nullptr ? 0 : T_ASN1_ERR_DATA;
}

// Whether the bytes can be Base64 text at all: only the alphabet and "=".
bool looks_like_base64(asn1::ByteView bytes) {
  // Every byte is tested because the first proves nothing: a DER SEQUENCE starts with 30, which is
  // also the character 0. The empty check is needed as all_of is true for no bytes.
  return !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [](uint8_t c) {
    return tk::text::is_base64_char(c) || c == '=';
  });
}

}  // namespace

// Copies the environment's template whole, so rules and trace settings carry over, and later
// changes to the copy leave the template alone. Pair it with T_ReleaseAsn1World.
int T_CopyAsn1World(T_CONTEXT* ctx, T_ASN1_WORLD* world, int) {
  if (ctx == nullptr || world == nullptr) return T_ASN1_ERR_ARGUMENT;
  const T_ASN1_WORLD* source = ctx->env != nullptr ? ctx->env->world : nullptr;
  if (source == nullptr || source->initialised == 0) return T_ASN1_ERR_WORLD;
  *world = *source;
  world->diagText[0] = '\0';
  return 0;
}

void T_ReleaseAsn1World(T_CONTEXT* ctx, T_ASN1_WORLD* world) {
  if (world == nullptr) return;
  // The text must be saved before the world is ended. An empty one is not copied, so a success
  // leaves the context's detailText as it was.
  if (ctx != nullptr && world->diagText[0] != '\0')
    copy_text(ctx->detailText, sizeof ctx->detailText, world->diagText);
  TI_EndAsn1World(world);
}

// With out->value null the buffer is allocated here and the caller frees it with T_FreeAsn1Buffer.
// Otherwise out->length is the capacity on entry and becomes the encoded size on success.
int T_EncodeAsn1(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pdu, const void* value,
                 T_ASN1_BUFFER* out) {
  if (const int rc = begin(world); rc != 0) return rc;
  if (value == nullptr || out == nullptr)
    return fail(world, T_ASN1_ERR_ARGUMENT, "no value or no output buffer");
  const asn1::PduEntry* entry = entry_of(world, pdu);
  if (entry == nullptr) return T_ASN1_ERR_PDU;
  asn1::Bytes bytes;
  std::string diag;
  if (!entry->ops->encode(value, world->rules == T_ASN1_RULES_DER, entry->name, bytes, diag))
    return fail(world, T_ASN1_ERR_VALUE, diag);
  // Must come before the cast, which would wrap: 4 GiB and 5 bytes would turn into a size of 5.
  if (bytes.size() >= UINT32_MAX) return fail(world, T_ASN1_ERR_VALUE, "encoding of 4 GiB or more");
  const auto size = static_cast<uint32_t>(bytes.size());
  if (out->value == nullptr) {
    out->value = static_cast<uint8_t*>(T_Alloc(ctx, 1, size));
    if (out->value == nullptr) return fail(world, T_ASN1_ERR_MEMORY, "out of memory");
  } else if (out->length < size) {
    // The caller's buffer and its length are still untouched here; the size needed is told only in
    // the text.
    return fail_with(world, T_ASN1_ERR_SPACE, "output buffer too small for ", size, " bytes");
  }
  std::memcpy(out->value, bytes.data(), size);
  out->length = size;
  plat::secure_wipe(bytes.data(), bytes.size());  // it may hold a private key
  return 0;
}

int T_DecodeAsn1(T_CONTEXT*, T_ASN1_WORLD* world, const int* pdu, const T_ASN1_BUFFER* in,
                 void** value) {
  if (const int rc = begin(world); rc != 0) return rc;
  if (value == nullptr) return fail(world, T_ASN1_ERR_ARGUMENT, "no place for the value");
  *value = nullptr;
  if (pdu == nullptr || in == nullptr)
    return fail(world, T_ASN1_ERR_ARGUMENT, "no PDU number or no input");
  std::string diag;
  const int rc = decode_to(world, *pdu, view_of(in->value, in->length), value, diag);
  // Only a data failure has its reason in diag. Copying it for an unknown PDU number would wipe
  // out the text that entry_of() has just set.
  if (rc == T_ASN1_ERR_DATA) set_diag(world, diag);
  return rc;
}

// Does not go through begin(), so the text of an earlier failure survives. T_EncodePdu depends on
// this: it frees the buffer before the world's text is passed on.
int T_FreeAsn1Buffer(T_CONTEXT* ctx, T_ASN1_WORLD*, void* buffer) {
  T_Free(ctx, buffer);
  return 0;
}

// The pointer carries no type, so pdu must be the number the value was made with; it selects the
// destructor.
int T_FreeAsn1Value(T_CONTEXT*, T_ASN1_WORLD* world, int pdu, void* value) {
  if (const int rc = begin(world); rc != 0) return rc;
  // Null is a success even when the PDU number is unknown, as the lookup comes later.
  if (value == nullptr) return 0;
  const asn1::PduEntry* entry = entry_of(world, pdu);
  if (entry == nullptr) return T_ASN1_ERR_PDU;
  entry->ops->destroy(value);
  return 0;
}

// Skips begin(), which would clear the very text asked for. The pointer leads into the world: it
// lasts as long as the world does, and the next operation overwrites what it shows.
const char* T_GetAsn1ErrorText(T_CONTEXT*, T_ASN1_WORLD* world) {
  return world != nullptr ? world->diagText : nullptr;
}

// The whole body is in a try block since the text is built in std::string; a failed allocation
// comes back as T_ASN1_ERR_MEMORY and does not leave the function.
int T_PrintAsn1Value(T_CONTEXT*, T_ASN1_WORLD* world, int pdu, const void* value) try {
  if (const int rc = begin(world); rc != 0) return rc;
  if (value == nullptr) return fail(world, T_ASN1_ERR_ARGUMENT, "no value");
  const asn1::PduEntry* entry = entry_of(world, pdu);
  if (entry == nullptr) return T_ASN1_ERR_PDU;
  const std::string text =
      "value " + std::string(entry->name) + " ::= " + entry->ops->print(value) + "\n";
  if (world->trace != nullptr) {
    // The hook gets the whole text in one call and must copy what it wants to keep, as the string
    // ends with this function.
    world->trace(world->traceUser, text.c_str());
  } else {
    std::fputs(text.c_str(), stdout);
  }
  return 0;
} catch (const std::exception&) {
  return out_of_memory(world);
}

int T_SetAsn1Flags(T_CONTEXT*, T_ASN1_WORLD* world, uint32_t rules) {
  if (const int rc = begin(world); rc != 0) return rc;
  // Refused rules leave the earlier setting in force. An accepted one holds for each later
  // encoding with this world.
  if (rules != T_ASN1_RULES_DEFAULT && rules != T_ASN1_RULES_DER)
    return fail_with(world, T_ASN1_ERR_ARGUMENT, "unknown encoding rules ", rules);
  world->rules = rules;
  return 0;
}

// Tells equal from different, not which is greater. Both values must be of the type pdu names. A
// difference is an ordinary answer, so it leaves no text.
int T_CompareAsn1Value(T_CONTEXT*, T_ASN1_WORLD* world, int pdu, const void* a, const void* b) {
  if (const int rc = begin(world); rc != 0) return rc;
  if (a == nullptr || b == nullptr) return fail(world, T_ASN1_ERR_ARGUMENT, "no value");
  const asn1::PduEntry* entry = entry_of(world, pdu);
  if (entry == nullptr) return T_ASN1_ERR_PDU;
  return entry->ops->equal(a, b) ? 0 : T_ASN1_ERR_NOT_EQUAL;
}

// The new value belongs to the caller. *copy is cleared before the lookup, so it is null after an
// unknown PDU number or a failed copy.
int T_CopyAsn1Value(T_CONTEXT*, T_ASN1_WORLD* world, int pdu, const void* source, void** copy) {
  if (const int rc = begin(world); rc != 0) return rc;
  if (source == nullptr || copy == nullptr) return fail(world, T_ASN1_ERR_ARGUMENT, "no value");
  *copy = nullptr;
  const asn1::PduEntry* entry = entry_of(world, pdu);
  if (entry == nullptr) return T_ASN1_ERR_PDU;
  *copy = entry->ops->copy(source);
  return *copy != nullptr ? 0 : fail(world, T_ASN1_ERR_MEMORY, "out of memory");
}

int T_DotTextToOid(T_CONTEXT* ctx, T_ASN1_WORLD* world, const char* dotted, ObjectID* oid) try {
  if (const int rc = begin(world); rc != 0) return rc;
  if (dotted == nullptr || oid == nullptr)
    return fail(world, T_ASN1_ERR_ARGUMENT, "no text or no OID");
  // Gives the content bytes only, without tag and length: 1.2.840.113549 becomes the 6 bytes 2A 86
  // 48 86 F7 0D, where 2A is 1 * 40 + 2.
  const auto content = asn1::oid_content(dotted);
  if (!content) return fail(world, T_ASN1_ERR_VALUE, "not a dotted OID");
  if (content->size() > UINT16_MAX) return fail(world, T_ASN1_ERR_VALUE, "OID too long");
  const auto size = static_cast<uint16_t>(content->size());
  // Same convention as T_EncodeAsn1: a null value asks for a new block, otherwise length is the
  // room available.
  if (oid->value == nullptr) {
    oid->value = static_cast<uint8_t*>(T_Alloc(ctx, 1, size));
    if (oid->value == nullptr) return fail(world, T_ASN1_ERR_MEMORY, "out of memory");
  } else if (oid->length < size) {
    return fail(world, T_ASN1_ERR_SPACE, "OID buffer too small");
  }
  std::memcpy(oid->value, content->data(), size);
  oid->length = size;
  return 0;
} catch (const std::exception&) {
  return out_of_memory(world);
}

int T_OidToDotText(T_CONTEXT* ctx, T_ASN1_WORLD* world, const ObjectID* oid,
                   T_ASN1_DOTTED_TEXT* text) try {
  if (const int rc = begin(world); rc != 0) return rc;
  if (oid == nullptr || text == nullptr)
    return fail(world, T_ASN1_ERR_ARGUMENT, "no OID or no text");
  const std::string dotted = asn1::oid_text(view_of(oid->value, oid->length));
  if (dotted.empty()) return fail(world, T_ASN1_ERR_VALUE, "malformed OBJECT IDENTIFIER");
  // A new block is made on each call and becomes the caller's; what text->value held before is
  // neither reused nor freed. text is filled in only after nothing more can fail.
  auto* block = static_cast<char*>(T_Alloc(ctx, 1, static_cast<uint32_t>(dotted.size())));
  if (block == nullptr) return fail(world, T_ASN1_ERR_MEMORY, "out of memory");
  std::memcpy(block, dotted.data(), dotted.size());
  text->value = block;
  text->length = static_cast<uint32_t>(dotted.size());
  return 0;
} catch (const std::exception&) {
  return out_of_memory(world);
}

int T_EncodePdu(T_CONTEXT* ctx, int pdu, const void* value, CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  T_ASN1_WORLD world;
  if (T_CopyAsn1World(ctx, &world, 0) != 0) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  // The null pointer makes T_EncodeAsn1 allocate the block that is later handed to the caller.
  T_ASN1_BUFFER encoding{0, nullptr};
  const int rc = T_EncodeAsn1(ctx, &world, pdu, value, &encoding);
  // A missing out is noticed only after encoding, so a good encoding may exist here and has to be
  // freed. It counts as T_ERR_ASN1_ENCODE; only lack of memory keeps a code of its own.
  if (rc != 0 || out == nullptr) {
    if (rc == 0) set_diag(&world, "no output buffer");
    T_FreeAsn1Buffer(ctx, &world, encoding.value);
    const int code = rc == T_ASN1_ERR_MEMORY ? T_ERR_MEMORY : T_ERR_ASN1_ENCODE;
    TI_SetResult(ctx, code);
    T_ReleaseAsn1World(ctx, &world);
    return code;
  }
  // The codec's buffer is already a toolkit block (with its spare zero byte).
  out->Data = encoding.value;
  out->Length = encoding.length;
  TI_SetResult(ctx, T_OK);
  T_ReleaseAsn1World(ctx, &world);
  return T_OK;
}

int T_DecodePdu(T_CONTEXT* ctx, int pdu, const CSSM_DATA* in, void** value) {
  T_ASN1_WORLD world;
  if (T_CopyAsn1World(ctx, &world, 0) != 0) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  // Stands for the case where the pointers below are missing; any nonzero rc ends as
  // T_ERR_ASN1_DECODE.
  int rc = T_ASN1_ERR_ARGUMENT;
  if (value != nullptr && in != nullptr) {
    *value = nullptr;
    const T_ASN1_BUFFER encoding{in->Length, in->Data};
    // Certificates and CRLs may also come as Base64 text; the other PDUs are taken as binary only.
    if (pdu == asn1::pdu::kCertificate || pdu == asn1::pdu::kCertificateList) {
      rc = T_DecodeDerOrBase64(ctx, &world, &pdu, &encoding, value);
    } else {
      rc = T_DecodeAsn1(ctx, &world, &pdu, &encoding, value);
    }
  } else {
    set_diag(&world, "no input or no place for the value");
  }
  const int code = rc == 0 ? T_OK : T_ERR_ASN1_DECODE;
  TI_SetResult(ctx, code);
  T_ReleaseAsn1World(ctx, &world);
  return code;
}

int T_DecodeDerOrBase64(T_CONTEXT* ctx, T_ASN1_WORLD* world, const int* pdu,
                        const T_ASN1_BUFFER* in, void** value) {
  if (T_DecodeAsn1(ctx, world, pdu, in, value) == 0) return 0;
  // T_DecodeAsn1 has refused these cases already, but the code below reads through the same
  // pointers and needs its own check.
  if (world == nullptr || pdu == nullptr || in == nullptr || value == nullptr ||
      world->initialised == 0) {
    TI_SetResult(ctx, T_ERR_ASN1_DECODE);
    return -1;
  }
  // Of the two attempts, tell of the one that had a chance: the DER one
  // unless the input is Base64 text.
  const bool text_input = looks_like_base64(view_of(in->value, in->length));
  // Saved because the second T_DecodeAsn1 clears diagText when it begins.
  char der_diag[sizeof world->diagText];
  copy_text(der_diag, sizeof der_diag, world->diagText);
  // The text is exactly the given bytes: no terminator is looked for.
  const CSSM_DATA text{in->length, in->value};
  CSSM_DATA bytes{0, nullptr};
  if (T_Base64DecodeData(ctx, &text, &bytes) == T_OK) {
    const T_ASN1_BUFFER decoded{bytes.Length, bytes.Data};
    const int rc = T_DecodeAsn1(ctx, world, pdu, &decoded, value);
    // Freed whether or not decoding worked, so a value handed out must not refer to these bytes.
    T_Free(ctx, bytes.Data);
    if (rc == 0) return 0;
    if (text_input) {
      const std::size_t used = std::strlen(world->diagText);
      // The text is terminated, so used is at most the array size less 1 and at least 1 byte of
      // room remains, as copy_text() requires. With a full array nothing is added.
      copy_text(world->diagText + used, sizeof world->diagText - used, " (after Base64 decoding)");
    }
  }
  // For Base64 text the world keeps the second attempt's reason, or the first one's if the Base64
  // step itself failed.
  if (!text_input) set_diag(world, der_diag);
  TI_SetResult(ctx, T_ERR_ASN1_DECODE);
  return -1;
}

// Makes a block of its own for the destination, whose earlier pointer is overwritten and not
// freed. With no return value, lack of memory shows only in the context's result.
void T_CopyOid(T_CONTEXT* ctx, ObjectID* destination, const ObjectID* source) {
  if (destination == nullptr || source == nullptr) return;
  destination->value = static_cast<uint8_t*>(T_Alloc(ctx, 1, source->length));
  if (destination->value == nullptr) {
    TI_SetResult(ctx, T_ERR_MEMORY);
    return;
  }
  if (source->length != 0 && source->value != nullptr)
    std::memcpy(destination->value, source->value, source->length);
  destination->length = source->length;
}

// Returns 0 for equal and 1 for different, with no order, so it can't serve for sorting. Two null
// pointers are equal, and so are two empty OIDs whatever their pointers; memcmp is reached only
// with bytes on both sides.
int T_CompareOid(T_CONTEXT*, const ObjectID* a, const ObjectID* b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : 1;
  if (a->length != b->length) return 1;
  if (a->length == 0) return 0;
  if (a->value == nullptr || b->value == nullptr) return a->value == b->value ? 0 : 1;
  return std::memcmp(a->value, b->value, a->length) == 0 ? 0 : 1;
}

// Borrows the bytes: the result is good only while oid lives, and must not be written to or freed,
// though the type allows it. The length is capped to its 16 bits, since a cast alone would turn
// 65537 into 1.
ObjectID TI_OidView(const asn1::Oid& oid) {
  const auto c = oid.content();
  return {static_cast<uint16_t>(std::min<std::size_t>(c.size(), UINT16_MAX)),
          const_cast<uint8_t*>(c.data())};
}

// Points into the literal itself, so pass one that outlives the view, such as the constants in
// asn1::oids.
ObjectID TI_OidView(const asn1::OidLiteral& oid) {
  const auto c = oid.content();
  return {static_cast<uint16_t>(c.size()), const_cast<uint8_t*>(c.data())};
}

// The way back from a view; a null value pointer is read as empty content.
asn1::Oid TI_OidOf(const ObjectID& oid) { return asn1::Oid(view_of(oid.value, oid.length)); }
