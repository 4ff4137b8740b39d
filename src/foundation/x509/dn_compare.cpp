/*
 * Two names are compared in two stages: first as the DN texts that T_NameToDNText produces, letter
 * case ignored, then by the type tags of each RDN's first value. The second stage walks the RDN
 * lists themselves, so it also counts RDNs that the formatter left out of the text.
 * TI_GetRDNValueType takes its tag from the same helper as the comparison. Helpers return codes;
 * the exported functions put them into the context.
 */
#include <new>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/strings.h"
#include "foundation/x509/dn_internal.h"
#include "foundation/x509/dn_text.h"

namespace {

using tk::x509::DnAttribute;
using tk::x509::ValueKind;

// The type tag of a value; 0 or 10002.
int value_type(T_ASN1_WORLD* world, const asn1::AttributeTypeAndValue& v, std::string& tag) {
  const DnAttribute* a = tk::x509::find_dn_attribute(v.type);
  if (a == nullptr) {
    tag = "dc";
    return T_OK;
  }
  // One string type per kind: the type name settles the tag, so the value is not decoded.
  if (a->kind == ValueKind::kCountry || a->kind == ValueKind::kFixed) {
    tag = a->type_name;
    return T_OK;
  }
  asn1::DirectoryString ds;
  if (!tk::x509::decode_in_world(world, a->type_name, v.value.encoding, ds))
    return T_ERR_ASN1_DECODE;
  const char* alternative = tk::x509::offered_alternative(a->kind, ds.value.index());
  tag = alternative != nullptr ? std::string(a->type_name) + "_" + alternative + "_chosen" : "";
  return T_OK;
}

// The DN text of a name as a string; the code of the formatter.
int text_of(T_CONTEXT* ctx, const asn1::Name* name, std::string& text) {
  char* block = nullptr;
  const int rc = T_NameToDNText(ctx, name, &block);
  if (rc != T_OK) return rc;
  text = block;
  T_Free(ctx, block);
  return T_OK;
}

// Whether the first values of the RDNs have the same type tags, RDN by RDN.
int same_value_types(T_CONTEXT* ctx, const asn1::Name& a, const asn1::Name& b, bool& same) {
  // Different lengths are an answer, not a failure, hence T_OK. Equal lengths also keep index i
  // valid for both lists below.
  same = a.rdnSequence.size() == b.rdnSequence.size();
  if (!same) return T_OK;
  tk::x509::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  for (std::size_t i = 0; i < a.rdnSequence.size() && same; ++i) {
    const auto& ra = a.rdnSequence[i];
    const auto& rb = b.rdnSequence[i];
    // front() on an empty RDN is undefined, so empty ones are settled first; two empty RDNs agree.
    if (ra.empty() || rb.empty()) {
      same = ra.empty() && rb.empty();
      continue;
    }
    std::string ta, tb;
    if (const int rc = value_type(world.get(), ra.front(), ta); rc != T_OK) return rc;
    if (const int rc = value_type(world.get(), rb.front(), tb); rc != T_OK) return rc;
    same = ta == tb;
  }
  return T_OK;
}

}  // namespace

int T_CompareNames(T_CONTEXT* ctx, const asn1::Name* a, const asn1::Name* b) try {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  std::string ta, tb;
  // The formatter rejects a null name, so a and b can be dereferenced further down. Its own code,
  // even out of memory, is replaced by T_ERR_NAME_FORMAT.
  if (text_of(ctx, a, ta) != T_OK || text_of(ctx, b, tb) != T_OK) {
    TI_SetResult(ctx, T_ERR_NAME_FORMAT);
    return -1;
  }
  if (ta.size() != tb.size() || T_StrICmp(ta.c_str(), tb.c_str()) != 0) return -1;
  bool same = false;
  if (const int rc = same_value_types(ctx, *a, *b, same); rc != T_OK) {
    TI_SetResult(ctx, rc);
    return -1;
  }
  if (!same) return -1;
  TI_SetResult(ctx, T_OK);
  return 0;
} catch (const std::bad_alloc&) {
  TI_SetResult(ctx, T_ERR_MEMORY);
  return -1;
}

int TI_GetRDNValueType(T_CONTEXT* ctx, const asn1::AttributeTypeAndValue* value, char** tag) try {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (value == nullptr || tag == nullptr) return TI_SetResult(ctx, T_ERR_BAD_INPUT);
  tk::x509::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  std::string text;
  if (const int rc = value_type(world.get(), *value, text); rc != T_OK)
    return TI_SetResult(ctx, rc);
  return TI_SetResult(ctx, tk::x509::hand_out_text(ctx, text, tag));
} catch (const std::bad_alloc&) {
  return TI_SetResult(ctx, T_ERR_MEMORY);
}
