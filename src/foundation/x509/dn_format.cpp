/*
 * A Name becomes text by formatting each RDN on its own in encoding order and then joining the
 * results from last to first. Unknown attributes and values that format_dn_value leaves unset
 * vanish without an error, while a value that fails to decode ends the whole text. The exported
 * functions that read ASN.1 values set up one working world per call, build a std::string, and
 * copy it out through hand_out_text only on success. Escaping a value is plain text work and needs
 * no world.
 */
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "env/result.h"
#include "foundation/text/strings.h"
#include "foundation/x509/dn_internal.h"
#include "foundation/x509/dn_text.h"

namespace {

using tk::x509::Attr;
using tk::x509::DnAttribute;

// The further values of a multi-valued RDN, each as "keyword=value+".
int further_values_text(T_CONTEXT* ctx, T_ASN1_WORLD* world,
                        std::span<const asn1::AttributeTypeAndValue> values, std::string& out) {
  for (const asn1::AttributeTypeAndValue& v : values) {
    const DnAttribute* a = tk::x509::find_dn_attribute(v.type);
    if (a == nullptr) continue;
    std::optional<std::string> text;
    // With false, a country value encoded as UTF8String is not reread as PrintableString here,
    // unlike the first value in rdn_text.
    if (const int rc = tk::x509::format_dn_value(ctx, world, *a, v.value, false, text); rc != T_OK)
      return rc;
    // The plus follows the last piece too, so rdn_text can append the leading value directly
    // behind it.
    if (text) out.append(a->multi_keyword).append("=").append(*text).append("+");
  }
  return T_OK;
}

// One RDN as "keyword=value"; empty when it contributes nothing. Only an
// RDN led by a common name shows its further values.
int rdn_text(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::RelativeDistinguishedName& rdn,
             std::string& out) {
  // Cleared first, so that each early return with T_OK leaves the empty text that name_text takes
  // as nothing to show.
  out.clear();
  if (rdn.empty()) return T_OK;
  const DnAttribute* a = tk::x509::find_dn_attribute(rdn.front().type);
  // The first value decides for the whole RDN: if its attribute is unknown, the further values are
  // not looked at.
  if (a == nullptr) return T_OK;
  std::optional<std::string> value;
  // One return serves two cases: a failure code, or T_OK with out still empty when the value is
  // left out.
  if (const int rc = tk::x509::format_dn_value(ctx, world, *a, rdn.front().value, true, value);
      rc != T_OK || !value)
    return rc;
  if (a->attr == Attr::kCommonName && rdn.size() > 1) {
    const std::span<const asn1::AttributeTypeAndValue> further(rdn.data() + 1, rdn.size() - 1);
    if (const int rc = further_values_text(ctx, world, further, out); rc != T_OK) return rc;
  }
  out.append(a->keyword).append("=").append(*value);
  return T_OK;
}

// The RDN texts are put in text order (most specific first) as they are,
// not by splitting a joined text again: a value may hold ",x=y".
int name_text(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::Name& name, std::string& out) {
  std::vector<std::string> rdns;
  for (const auto& rdn : name.rdnSequence) {
    std::string text;
    if (const int rc = rdn_text(ctx, world, rdn, text); rc != T_OK) return rc;
    // Empty texts must not get into the list, or the join would write stray commas.
    if (!text.empty()) rdns.push_back(std::move(text));
  }
  out.clear();
  for (auto it = rdns.rbegin(); it != rdns.rend(); ++it) {
    if (!out.empty()) out += ',';
    out += *it;
  }
  // Measured on the joined text: 511 characters pass, 512 do not, since a 512-byte field also
  // needs the terminator.
  return out.size() <= T_DN_TEXT_MAX ? T_OK : T_ERR_BAD_INPUT;
}

}  // namespace

int T_NameToDNText(T_CONTEXT* ctx, const asn1::Name* name, char** text) try {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (name == nullptr || text == nullptr) return TI_SetResult(ctx, T_ERR_BAD_INPUT);
  tk::x509::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  std::string out;
  int rc = name_text(ctx, world.get(), *name, out);
  if (rc == T_OK) rc = tk::x509::hand_out_text(ctx, out, text);
  return TI_SetResult(ctx, rc);
} catch (const std::bad_alloc&) {
  return TI_SetResult(ctx, T_ERR_MEMORY);
}

int TI_MultiRDNToText(T_CONTEXT* ctx, std::span<const asn1::AttributeTypeAndValue> values,
                      char** text) try {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (text == nullptr) return TI_SetResult(ctx, T_ERR_BAD_INPUT);
  tk::x509::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  std::string out;
  int rc = further_values_text(ctx, world.get(), values, out);
  if (rc == T_OK) rc = tk::x509::hand_out_text(ctx, out, text);
  return TI_SetResult(ctx, rc);
} catch (const std::bad_alloc&) {
  return TI_SetResult(ctx, T_ERR_MEMORY);
}

int TI_EscapeDNValue(T_CONTEXT* ctx, const char* value, char** out) try {
  if (ctx == nullptr || value == nullptr || out == nullptr) return T_ERR_NO_CONTEXT;
  std::string escaped;
  for (const char* p = value; *p != '\0'; ++p) {
    // For example, Kim, Lee becomes Kim\, Lee, and dn_rdn_parts then does not split at that comma.
    if (std::string_view(",<>\";#+").find(*p) != std::string_view::npos) escaped += '\\';
    escaped += *p;
  }
  return TI_SetResult(ctx, tk::x509::hand_out_text(ctx, escaped, out));
} catch (const std::bad_alloc&) {
  return TI_SetResult(ctx, T_ERR_MEMORY);
}
