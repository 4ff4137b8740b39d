#include "services/validate/cert_constraints.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/x509/dn_text.h"
#include "services/validate/extension_value.h"
#include "services/validate/review_log_internal.h"
#include "services/validate/validate_codes.h"
#include "storage/config/verify_context.h"

namespace {

constexpr std::size_t kMaxNameText = 255;
// A permitted list narrowed to nothing: no text contains it, so nothing
// passes (an empty list would mean "no restriction").
constexpr const char* kNothingPermitted = "\x01";

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> texts_of(const T_STRING_LIST& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count; ++i) out.emplace_back(list.texts[i]);
  return out;
}

bool name_text(T_CONTEXT* ctx, const asn1::Name& name, std::string* out) {
  char* text = nullptr;
  const bool ok = T_NameToDNText(ctx, &name, &text) == 0;
  if (ok) *out = text;
  T_Free(ctx, text);
  return ok;
}

// ---- Matching, as substrings of upper-cased texts.

bool contains_any(const std::string& text, const std::vector<std::string>& entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const std::string& e) { return text.find(e) != std::string::npos; });
}

bool plain_fits(const std::string& text, const T_STRING_LIST& permitted,
                const T_STRING_LIST& excluded) {
  const std::string t = upper(text);
  return (permitted.count == 0 || contains_any(t, texts_of(permitted))) &&
         !contains_any(t, texts_of(excluded));
}

// An e-mail entry matches where it begins with a full stop or directly
// follows an at sign.
bool email_matches(const std::string& text, const std::string& entry) {
  for (std::size_t p = text.find(entry); p != std::string::npos; p = text.find(entry, p + 1))
    if (entry[0] == '.' || (p > 0 && text[p - 1] == '@')) return true;
  return false;
}

bool email_fits(const std::string& text, const T_STRING_LIST& permitted,
                const T_STRING_LIST& excluded) {
  std::string t;
  for (char c : upper(text))
    if (c != ' ') t += c;
  const auto any = [&](const T_STRING_LIST& l) {
    const std::vector<std::string> entries = texts_of(l);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& e) { return !e.empty() && email_matches(t, e); });
  };
  return (permitted.count == 0 || any(permitted)) && !any(excluded);
}

// ---- The lists a nameConstraints extension asks for.

struct NameLists {
  std::vector<std::string> dn, dns, email;
};

bool collect(T_CONTEXT* ctx, const std::optional<asn1::GeneralSubtrees>& subtrees, NameLists* out) {
  if (!subtrees) return true;
  for (const asn1::GeneralSubtree& s : *subtrees) {
    std::string text;
    std::vector<std::string>* list = nullptr;
    switch (s.base.value.index()) {
      case asn1::GeneralName::kDirectoryName:
        if (!name_text(ctx, std::get<asn1::GeneralName::kDirectoryName>(s.base.value), &text))
          return false;
        list = &out->dn;
        break;
      case asn1::GeneralName::kDnsName:
        text = std::get<asn1::GeneralName::kDnsName>(s.base.value).value;
        list = &out->dns;
        break;
      case asn1::GeneralName::kRfc822Name:
        text = std::get<asn1::GeneralName::kRfc822Name>(s.base.value).value;
        list = &out->email;
        break;
      default:
        return false;
    }
    if (text.size() > kMaxNameText) return false;
    list->push_back(upper(text));
  }
  return true;
}

// The names the old permitted list and the new subtrees have in common:
// of two nested names the narrower one (the text that contains the other).
std::vector<std::string> narrowed(const std::vector<std::string>& old,
                                  const std::vector<std::string>& fresh) {
  if (old.empty()) return fresh;
  std::vector<std::string> out;
  const auto keep = [&](const std::string& n) {
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  };
  for (const std::string& o : old)
    for (const std::string& n : fresh) {
      if (n.find(o) != std::string::npos)
        keep(n);
      else if (o.find(n) != std::string::npos)
        keep(o);
    }
  if (out.empty()) out.emplace_back(kNothingPermitted);
  return out;
}

bool replace_list(T_CONTEXT* ctx, T_STRING_LIST* list, const std::vector<std::string>& texts) {
  T_STRING_LIST fresh{0, nullptr};
  for (const std::string& t : texts)
    if (TI_AppendString(ctx, &fresh, t.c_str()) != 0) {
      TI_ClearStringList(ctx, &fresh);
      return false;
    }
  TI_ClearStringList(ctx, list);
  *list = fresh;
  return true;
}

std::vector<std::string> extended(const T_STRING_LIST& old, const std::vector<std::string>& add) {
  std::vector<std::string> out = texts_of(old);
  for (const std::string& n : add)
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  return out;
}

std::optional<asn1::NameConstraints> decode_name_constraints(T_CONTEXT* ctx,
                                                             const asn1::Extension& ext) {
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return std::nullopt;
  tk::PduValue<asn1::NameConstraints> value(ctx, world.get(), asn1::pdu::kNameConstraints);
  if (!value.decode(ext.extnValue.data(), ext.extnValue.size())) return std::nullopt;
  return *value.get();
}

}  // namespace

int TI_IsCaCert(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert, int* isCa) {
  if (vctx == nullptr || cert == nullptr || isCa == nullptr) return T_ERR_CERT_INPUT;
  T_CONTEXT* ctx = vctx->owner;
  *isCa = 0;
  vctx->caCertWord = 0;
  const auto& exts = cert->tbsCertificate.extensions;
  if (!exts || asn1::find_extension(*exts, asn1::Oid(asn1::oids::kBasicConstraints)) == nullptr)
    return 0;
  asn1::BasicConstraints bc;
  if (!tk::decode_extension(ctx, &*exts, asn1::oids::kBasicConstraints,
                            asn1::pdu::kBasicConstraints, &bc))
    return TI_SetResult(ctx, T_ERR_ASN1_DECODE);
  *isCa = bc.is_ca() ? 1 : 0;
  vctx->caCertWord = *isCa;
  return 0;
}

int TI_ProcessBasicConstraints(T_VERIFY_CONTEXT* vctx, const asn1::Extension* ext) {
  T_CONTEXT* ctx = vctx->owner;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  tk::PduValue<asn1::BasicConstraints> bc(ctx, world.get(), asn1::pdu::kBasicConstraints);
  if (!bc.decode(ext->extnValue.data(), ext->extnValue.size()))
    return TI_SetResult(ctx, T_ERR_ASN1_DECODE);
  TK_REVIEW(ctx, tk::review::kCaCheck);
  if (!bc.get()->is_ca()) return TI_SetResult(ctx, T_ERR_VAL_NOT_CA);
  if (bc.get()->pathLenConstraint) {
    const std::optional<int64_t> n = bc.get()->pathLenConstraint->to_int64();
    if (!n || *n < 0) return TI_SetResult(ctx, T_ERR_ASN1_DECODE);
    if (*n < vctx->policy.maxPathLength) vctx->policy.maxPathLength = static_cast<int>(*n);
  }
  return 0;
}

int TI_CheckEkuKeyUsage(T_VERIFY_CONTEXT* vctx, const asn1::Extension* eku,
                        const asn1::Extension* keyUsage) {
  struct Purpose {
    asn1::OidLiteral oid;
    std::initializer_list<unsigned> bits;
  };
  static const Purpose kPurposes[] = {
      {asn1::oid_literal("1.3.6.1.5.5.7.3.1"),
       {T_KU_DIGITAL_SIGNATURE, T_KU_KEY_ENCIPHERMENT, T_KU_KEY_AGREEMENT}},
      {asn1::oid_literal("1.3.6.1.5.5.7.3.2"), {T_KU_DIGITAL_SIGNATURE, T_KU_KEY_AGREEMENT}},
      {asn1::oid_literal("1.3.6.1.5.5.7.3.3"), {T_KU_DIGITAL_SIGNATURE}},
      {asn1::oid_literal("1.3.6.1.5.5.7.3.4"),
       {T_KU_DIGITAL_SIGNATURE, T_KU_NON_REPUDIATION, T_KU_KEY_ENCIPHERMENT, T_KU_KEY_AGREEMENT}},
      {asn1::oid_literal("1.3.6.1.5.5.7.3.8"), {T_KU_DIGITAL_SIGNATURE, T_KU_NON_REPUDIATION}},
  };
  T_CONTEXT* ctx = vctx->owner;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return -1;
  tk::PduValue<asn1::ExtKeyUsageSyntax> purposes(ctx, world.get(), asn1::pdu::kExtKeyUsageSyntax);
  tk::PduValue<asn1::KeyUsage> bits(ctx, world.get(), asn1::pdu::kKeyUsage);
  if (!purposes.decode(eku->extnValue.data(), eku->extnValue.size()) ||
      !bits.decode(keyUsage->extnValue.data(), keyUsage->extnValue.size()))
    return -1;
  for (const asn1::Oid& p : *purposes.get())
    for (const Purpose& known : kPurposes)
      if (p == known.oid)
        for (unsigned b : known.bits)
          if (bits.get()->bit(b)) return 1;
  return 0;
}

int TI_CheckNameConstraints(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert) {
  T_CONTEXT* ctx = vctx->owner;
  const T_NAME_CONSTRAINTS& nc = vctx->policy.nameConstraints;
  std::string subject;
  if (!name_text(ctx, cert->tbsCertificate.subject, &subject)) return T_ERR_VAL_NAMES;
  if (!plain_fits(subject, nc.permittedDn, nc.excludedDn)) return T_ERR_VAL_NAMES;
  const auto& exts = cert->tbsCertificate.extensions;
  if (!exts) return 0;
  for (const asn1::Extension& ext : *exts) {
    if (!(ext.extnID == asn1::oids::kSubjectAltName)) continue;
    tk::WorkingWorld world(ctx);
    if (!world.ok()) return T_ERR_ASN1_INIT;
    tk::PduValue<asn1::SubjectAltName> names(ctx, world.get(), asn1::pdu::kSubjectAltName);
    if (!names.decode(ext.extnValue.data(), ext.extnValue.size())) return T_ERR_ASN1_DECODE;
    for (const asn1::GeneralName& n : *names.get()) {
      bool fits = true;
      switch (n.value.index()) {
        case asn1::GeneralName::kDirectoryName: {
          std::string dn;
          fits = name_text(ctx, std::get<asn1::GeneralName::kDirectoryName>(n.value), &dn) &&
                 plain_fits(dn, nc.permittedDn, nc.excludedDn);
          break;
        }
        case asn1::GeneralName::kDnsName:
          fits = plain_fits(std::get<asn1::GeneralName::kDnsName>(n.value).value, nc.permittedDns,
                            nc.excludedDns);
          break;
        case asn1::GeneralName::kRfc822Name:
          fits = email_fits(std::get<asn1::GeneralName::kRfc822Name>(n.value).value,
                            nc.permittedEmail, nc.excludedEmail);
          break;
        default:
          break;
      }
      if (!fits) return T_ERR_VAL_NAMES;
    }
  }
  return 0;
}

int TI_ProcessNameConstraints(T_VERIFY_CONTEXT* vctx, const asn1::Extension* ext) {
  T_CONTEXT* ctx = vctx->owner;
  const std::optional<asn1::NameConstraints> value = decode_name_constraints(ctx, *ext);
  if (!value) return T_ERR_VAL_NAME_CONSTRAINTS;
  NameLists permitted;
  NameLists excluded;
  if (!collect(ctx, value->permittedSubtrees, &permitted) ||
      !collect(ctx, value->excludedSubtrees, &excluded))
    return T_ERR_VAL_NAME_CONSTRAINTS;
  T_NAME_CONSTRAINTS& nc = vctx->policy.nameConstraints;
  const auto narrow = [&](T_STRING_LIST* list, const std::vector<std::string>& fresh) {
    return fresh.empty() || replace_list(ctx, list, narrowed(texts_of(*list), fresh));
  };
  const auto extend = [&](T_STRING_LIST* list, const std::vector<std::string>& add) {
    return add.empty() || replace_list(ctx, list, extended(*list, add));
  };
  const bool ok =
      narrow(&nc.permittedDn, permitted.dn) && narrow(&nc.permittedDns, permitted.dns) &&
      narrow(&nc.permittedEmail, permitted.email) && extend(&nc.excludedDn, excluded.dn) &&
      extend(&nc.excludedDns, excluded.dns) && extend(&nc.excludedEmail, excluded.email);
  return ok ? 0 : T_ERR_MEMORY;
}

int TI_CheckOwnNameConstraints(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert,
                               const asn1::Extension* ext) {
  T_CONTEXT* ctx = vctx->owner;
  const std::optional<asn1::NameConstraints> value = decode_name_constraints(ctx, *ext);
  if (!value) return T_ERR_VAL_NAME_CONSTRAINTS;
  const auto& permitted = value->permittedSubtrees;
  if (!permitted || permitted->empty() ||
      permitted->front().base.value.index() != asn1::GeneralName::kDirectoryName)
    return T_ERR_VAL_NAME_CONSTRAINTS;
  std::string base;
  std::string subject;
  if (!name_text(ctx, std::get<asn1::GeneralName::kDirectoryName>(permitted->front().base.value),
                 &base) ||
      !name_text(ctx, cert->tbsCertificate.subject, &subject))
    return T_ERR_VAL_NAME_CONSTRAINTS;
  const auto reversed = [&](std::string text) {
    std::vector<char> in(text.begin(), text.end());
    in.push_back('\0');
    std::vector<char> out(T_DN_AREA_SIZE, '\0');
    if (text.size() >= T_DN_AREA_SIZE) return std::string();
    T_ReverseDnOrder(ctx, in.data(), out.data(), ",");
    return upper(std::string(out.data()));
  };
  const std::string a = reversed(base);
  const std::string b = reversed(subject);
  return a.size() >= 3 && b.size() >= 3 && a.compare(0, 3, b, 0, 3) == 0
             ? 0
             : T_ERR_VAL_NAME_CONSTRAINTS;
}
