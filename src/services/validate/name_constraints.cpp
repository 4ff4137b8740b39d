/*
 * Gathers the name constraints of the CAs on a path and tests certificate names against them.
 * TI_ProcessNameConstraints writes an extension's subtrees as text by form, then intersects the
 * permitted ones and unites the excluded ones with the lists in vctx->policy.nameConstraints,
 * which carry over from call to call. TI_CheckNameConstraints writes a certificate's names as text
 * in the same forms and tests them with fits. Both depend on within, so names and lists must use
 * the same notation. A CA's names have to be checked before its own constraints are added, as
 * those bind what lies below it.
 */
#include "services/validate/name_constraints.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/schema.h"
#include "foundation/x509/dn_match.h"
#include "services/validate/validate_codes.h"
#include "storage/config/verify_context.h"

namespace {

using asn1::GeneralName;

// An entry no name matches: a permitted list narrowed to nothing.
constexpr const char* kNothing = "\x01";
constexpr asn1::OidLiteral kEmailAddress = asn1::oid_literal("1.2.840.113549.1.9.1");

// kForms is the number of forms: it sizes Subtrees and ends the loop over the lists. A new form
// needs its own case in subtree_text, lists_of and within; lists_of would otherwise hand it the
// address lists, and within would match nothing.
enum Form { kDn, kDns, kEmail, kUri, kIp, kForms };

// Changes ASCII letters alone, so the result does not depend on the locale and other bytes stay as
// they are.
std::string lower(std::string t) {
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return t;
}

// The context's lists hold C strings, which a zero byte in DER or in an address would cut short;
// as hex text the bytes survive.
std::string hex(std::span<const uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Reads back what hex wrote, so it expects lower-case digits: "c0" gives 12 << 4 | 0 = 192. An odd
// last digit is dropped.
std::vector<uint8_t> unhex(const std::string& text) {
  std::vector<uint8_t> out;
  const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1])));
  return out;
}

// The size test comes first because the subtraction would wrap for a tail longer than s.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// ---- Matching of one name against one subtree, form by form.

// A DNS name lies in a subtree when it is the subtree's name or ends in a
// full label before it; a constraint with a leading dot holds only the
// names below it.
bool dns_within(const std::string& name, const std::string& base) {
  std::string n = lower(name);
  std::string b = lower(base);
  // A final dot marks a fully qualified name, so "example.com." and "example.com" have to compare
  // equal.
  if (!n.empty() && n.back() == '.') n.pop_back();
  if (!b.empty() && b.back() == '.') b.pop_back();
  // An empty constraint holds every DNS name.
  if (b.empty()) return true;
  if (b.front() == '.') return n.size() > b.size() && ends_with(n, b);
  // The added dot keeps the match on a label boundary: "a.example.com" lies in "example.com",
  // "badexample.com" does not.
  return n == b || (n.size() > b.size() && ends_with(n, "." + b));
}

// A mailbox constraint holds that mailbox (its host without regard to
// case), a host constraint every mailbox on the host, ".domain" every
// mailbox on a host below the domain.
bool email_within(const std::string& name, const std::string& base) {
  const std::size_t at = name.rfind('@');
  // The last @ separates the host, as a quoted local part may contain one too. A name without @ is
  // a host or domain constraint that intersect is comparing with another, and is taken as a host
  // whole.
  const std::string host = lower(at == std::string::npos ? name : name.substr(at + 1));
  const std::size_t bat = base.rfind('@');
  if (bat != std::string::npos)
    return at != std::string::npos && name.substr(0, at) == base.substr(0, bat) &&
           host == lower(base.substr(bat + 1));
  const std::string b = lower(base);
  if (b.empty()) return true;
  if (b.front() == '.') return ends_with(host, b) && host.size() > b.size();
  return host == b;
}

// The host of a URI ("scheme://[user@]host[:port]..."); empty for none.
std::string uri_host(const std::string& uri) {
  const std::size_t scheme = uri.find("://");
  if (scheme == std::string::npos) return {};
  std::string rest = uri.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  // An IPv6 literal has colons of its own, so it is cut after the bracket and not at the first
  // colon. Without a closing bracket npos + 1 is 0 and the host comes out empty.
  if (!rest.empty() && rest.front() == '[') return lower(rest.substr(0, rest.find(']') + 1));
  return lower(rest.substr(0, rest.find(':')));
}

bool host_within(const std::string& host, const std::string& base) {
  const std::string b = lower(base);
  if (host.empty()) return false;
  if (b.empty()) return true;
  if (b.front() == '.') return host.size() > b.size() && ends_with(host, b);
  return host == b;
}

// Address against address and mask, both of the same family.
bool ip_within(const std::vector<uint8_t>& addr, const std::vector<uint8_t>& base) {
  if (base.size() != addr.size() * 2) return false;
  const std::size_t n = addr.size();
  for (std::size_t i = 0; i < n; ++i)
    if ((addr[i] & base[n + i]) != (base[i] & base[n + i])) return false;
  return true;
}

// Empty for the kNothing entry, which is no hex text, and for bytes that are no Name; within takes
// either as no match.
std::optional<asn1::Name> name_of(const std::string& hexDer) {
  if (hexDer == kNothing) return std::nullopt;
  const std::vector<uint8_t> der = unhex(hexDer);
  auto name = asn1::decode<asn1::Name>(der, "Name");
  if (!name) return std::nullopt;
  return std::move(*name);
}

// Whether a name of the form, as the lists write it, lies in a subtree.
bool within(Form form, const std::string& name, const std::string& base) {
  if (base == kNothing || name == kNothing) return false;
  switch (form) {
    case kDn: {
      // The names are decoded again because they are matched RDN by RDN; a prefix test on the hex
      // text would fail on the outer DER length.
      const auto n = name_of(name);
      const auto b = name_of(base);
      return n && b && tk::x509::name_in_subtree(*n, *b);
    }
    case kDns:
      return dns_within(name, base);
    case kEmail:
      return email_within(name, base);
    case kUri:
      return host_within(name, base);
    case kIp: {
      const std::vector<uint8_t> a = unhex(name);
      const std::vector<uint8_t> b = unhex(base);
      // A name given as a subtree (address and mask) lies in another when
      // its mask is at least as narrow and its address inside.
      if (a.size() == b.size()) {
        const std::size_t n = a.size() / 2;
        for (std::size_t i = 0; i < n; ++i)
          if ((a[n + i] & b[n + i]) != b[n + i]) return false;
        return ip_within(std::vector<uint8_t>(a.begin(), a.begin() + n), b);
      }
      return ip_within(a, b);
    }
    default:
      return false;
  }
}

// ---- The lists of the context by form.

struct ListPair {
  // Both point into the verification context, so a change through them is a change to the path's
  // state.
  T_STRING_LIST* permitted;
  T_STRING_LIST* excluded;
};

ListPair lists_of(T_NAME_CONSTRAINTS& nc, Form form) {
  switch (form) {
    case kDn:
      return {&nc.permittedDn, &nc.excludedDn};
    case kDns:
      return {&nc.permittedDns, &nc.excludedDns};
    case kEmail:
      return {&nc.permittedEmail, &nc.excludedEmail};
    case kUri:
      return {&nc.permittedUri, &nc.excludedUri};
    default:
      return {&nc.permittedIp, &nc.excludedIp};
  }
}

// Returns copies, so the texts stay usable after replace_list has cleared the list they came from.
std::vector<std::string> texts_of(const T_STRING_LIST& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count; ++i) out.emplace_back(list.texts[i]);
  return out;
}

// An excluded subtree wins over a permitted one. With "example.com" permitted and "x.example.com"
// excluded, "a.example.com" fits, while "b.x.example.com" and "other.org" do not.
bool fits(T_NAME_CONSTRAINTS& nc, Form form, const std::string& name) {
  const ListPair lists = lists_of(nc, form);
  const std::vector<std::string> permitted = texts_of(*lists.permitted);
  const std::vector<std::string> excluded = texts_of(*lists.excluded);
  const auto in = [&](const std::string& b) { return within(form, name, b); };
  return (permitted.empty() || std::any_of(permitted.begin(), permitted.end(), in)) &&
         std::none_of(excluded.begin(), excluded.end(), in);
}

// ---- Reading a nameConstraints extension.

using Subtrees = std::vector<std::string>[kForms];

// The form and list text of a subtree's base; false for a form the lists
// do not hold or an unusable address.
bool subtree_text(const asn1::GeneralSubtree& s, Form* form, std::string* text) {
  const auto& v = s.base.value;
  switch (v.index()) {
    case GeneralName::kDirectoryName: {
      std::vector<uint8_t> der;
      if (!asn1::encode(std::get<GeneralName::kDirectoryName>(v), der)) return false;
      *form = kDn;
      *text = hex(der);
      return true;
    }
    case GeneralName::kDnsName:
      *form = kDns;
      *text = lower(std::get<GeneralName::kDnsName>(v).value);
      return true;
    // Left in its own case, since a mailbox constraint's local part is compared exactly;
    // email_within lowers the host itself.
    case GeneralName::kRfc822Name:
      *form = kEmail;
      *text = std::get<GeneralName::kRfc822Name>(v).value;
      return true;
    case GeneralName::kUri:
      *form = kUri;
      *text = lower(std::get<GeneralName::kUri>(v).value);
      return true;
    case GeneralName::kIpAddress: {
      const auto& ip = std::get<GeneralName::kIpAddress>(v);
      // Address and mask together: 4 + 4 bytes for IPv4, 16 + 16 for IPv6.
      if (ip.size() != 8 && ip.size() != 32) return false;
      *form = kIp;
      *text = hex(ip);
      return true;
    }
    default:
      return false;
  }
}

// An absent minimum means 0. A number too large for int64 becomes -1 here and so does not pass for
// 0; a maximum fails whatever its value.
bool plain_bounds(const asn1::GeneralSubtree& s) {
  const bool zeroMinimum = !s.minimum || s.minimum->to_int64().value_or(-1) == 0;
  return zeroMinimum && !s.maximum;
}

// When this returns false, out may be partly filled; the caller then drops it without having
// touched the context's lists.
bool read_subtrees(const std::optional<asn1::GeneralSubtrees>& subtrees, bool critical,
                   Subtrees& out) {
  if (!subtrees) return true;
  for (const asn1::GeneralSubtree& s : *subtrees) {
    Form form = kDn;
    std::string text;
    if (!subtree_text(s, &form, &text) || !plain_bounds(s)) {
      if (critical) return false;
      continue;
    }
    out[form].push_back(std::move(text));
  }
  return true;
}

// The subtrees the old permitted list and the new one have in common: of
// two nested subtrees the narrower.
std::vector<std::string> intersect(Form form, const std::vector<std::string>& old,
                                   const std::vector<std::string>& fresh) {
  // An empty old list means the form was unconstrained so far, so the new subtrees are taken
  // whole.
  if (old.empty()) return fresh;
  std::vector<std::string> out;
  const auto keep = [&](const std::string& t) {
    if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  };
  for (const std::string& o : old)
    for (const std::string& f : fresh) {
      // For DNS, old "example.com" with fresh "a.example.com" and "other.org" keeps
      // "a.example.com": it lies in the old subtree, and "other.org" has no overlap with it.
      if (within(form, f, o))
        keep(f);
      else if (within(form, o, f))
        keep(o);
    }
  // An empty list would read as unconstrained and permit every name. The marker lies in no
  // subtree, so later intersections cannot widen the list again.
  if (out.empty()) out.emplace_back(kNothing);
  return out;
}

// Builds the whole new list before clearing the old one, so running out of memory leaves the old
// list in force. The texts then belong to *list, which is why fresh is not cleared after the
// assignment.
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

// ---- The names of a certificate.

struct Named {
  Form form;
  std::string text;
};

// On false, *error is set only for a subjectAltName that does not decode; otherwise the value the
// caller put there stands.
bool collect_names(const asn1::Certificate& cert, std::vector<Named>* out, int* error) {
  const asn1::Name& subject = cert.tbsCertificate.subject;
  // An empty subject is no name to constrain; such a certificate carries its names in
  // subjectAltName.
  if (!subject.rdnSequence.empty()) {
    std::vector<uint8_t> der;
    if (!asn1::encode(subject, der)) return false;
    out->push_back({kDn, hex(der)});
  }
  // Mail addresses in the subject are tested as mailboxes too, whether or not there is a
  // subjectAltName.
  for (const auto& rdn : subject.rdnSequence)
    for (const auto& atv : rdn)
      if (atv.type == kEmailAddress) {
        auto mail = asn1::decode<asn1::IA5String>(atv.value.encoding, "emailAddress");
        if (!mail) return false;
        out->push_back({kEmail, mail->value});
      }
  const auto& exts = cert.tbsCertificate.extensions;
  if (!exts) return true;
  for (const asn1::Extension& ext : *exts) {
    if (!(ext.extnID == asn1::oids::kSubjectAltName)) continue;
    auto names = asn1::decode<asn1::SubjectAltName>(ext.extnValue, "SubjectAltName");
    if (!names) {
      *error = T_ERR_ASN1_DECODE;
      return false;
    }
    for (const GeneralName& n : *names) {
      const auto& v = n.value;
      switch (v.index()) {
        case GeneralName::kDirectoryName: {
          std::vector<uint8_t> der;
          if (!asn1::encode(std::get<GeneralName::kDirectoryName>(v), der)) return false;
          out->push_back({kDn, hex(der)});
          break;
        }
        case GeneralName::kDnsName:
          out->push_back({kDns, std::get<GeneralName::kDnsName>(v).value});
          break;
        case GeneralName::kRfc822Name:
          out->push_back({kEmail, std::get<GeneralName::kRfc822Name>(v).value});
          break;
        case GeneralName::kUri:
          // URI constraints speak of the host, so the rest of the URI is dropped here.
          out->push_back({kUri, uri_host(std::get<GeneralName::kUri>(v).value)});
          break;
        case GeneralName::kIpAddress:
          out->push_back({kIp, hex(std::get<GeneralName::kIpAddress>(v))});
          break;
        default:
          break;
      }
    }
  }
  return true;
}

}  // namespace

int TI_CheckNameConstraints(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert) {
  T_NAME_CONSTRAINTS& nc = vctx->policy.nameConstraints;
  std::vector<Named> names;
  int error = T_ERR_VAL_NAMES;
  if (!collect_names(*cert, &names, &error)) return error;
  // One name outside the lists fails the certificate; a certificate without names of these forms
  // passes.
  for (const Named& n : names)
    if (!fits(nc, n.form, n.text)) return T_ERR_VAL_NAMES;
  return 0;
}

int TI_ProcessNameConstraints(T_VERIFY_CONTEXT* vctx, const asn1::Extension* ext) {
  T_CONTEXT* ctx = vctx->owner;
  const auto value = asn1::decode<asn1::NameConstraints>(ext->extnValue, "NameConstraints");
  if (!value) return T_ERR_VAL_NAME_CONSTRAINTS;
  Subtrees permitted;
  Subtrees excluded;
  // Both parts are read into locals before a list changes, so a refused extension leaves no
  // half-applied constraints.
  if (!read_subtrees(value->permittedSubtrees, ext->is_critical(), permitted) ||
      !read_subtrees(value->excludedSubtrees, ext->is_critical(), excluded))
    return T_ERR_VAL_NAME_CONSTRAINTS;
  T_NAME_CONSTRAINTS& nc = vctx->policy.nameConstraints;
  for (int f = 0; f < kForms; ++f) {
    const Form form = static_cast<Form>(f);
    const ListPair lists = lists_of(nc, form);
    // A form the extension does not mention keeps its permitted list; intersecting with nothing
    // would wrongly forbid it.
    if (!permitted[f].empty() &&
        !replace_list(ctx, lists.permitted,
                      intersect(form, texts_of(*lists.permitted), permitted[f])))
      return T_ERR_MEMORY;
    if (!excluded[f].empty()) {
      std::vector<std::string> all = texts_of(*lists.excluded);
      for (const std::string& t : excluded[f])
        if (std::find(all.begin(), all.end(), t) == all.end()) all.push_back(t);
      // The forms are updated one by one, so after T_ERR_MEMORY those before this one may already
      // hold the new constraints.
      if (!replace_list(ctx, lists.excluded, all)) return T_ERR_MEMORY;
    }
  }
  return 0;
}
