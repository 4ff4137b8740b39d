// The directory seam on OpenLDAP's libldap.
#include <ldap.h>

#include <sys/time.h>

#include <string>

#include "plat/ldap.h"
#include "plat/ldap_internal.h"

namespace plat::ldap {

namespace {

LDAP* as_ldap(void* handle) { return static_cast<LDAP*>(handle); }

timeval seconds(std::chrono::seconds s) { return timeval{static_cast<time_t>(s.count()), 0}; }

bool set_limits(LDAP* ld, const Limits& limits) {
  const timeval network = seconds(limits.network);
  const timeval operation = seconds(limits.operation);
  const int time_limit = static_cast<int>(limits.operation.count());
  return ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &network) == LDAP_OPT_SUCCESS &&
         ldap_set_option(ld, LDAP_OPT_TIMEOUT, &operation) == LDAP_OPT_SUCCESS &&
         ldap_set_option(ld, LDAP_OPT_TIMELIMIT, &time_limit) == LDAP_OPT_SUCCESS &&
         ldap_set_option(ld, LDAP_OPT_SIZELIMIT, &limits.size_limit) == LDAP_OPT_SUCCESS &&
         ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) == LDAP_OPT_SUCCESS;
}

Attribute read_attribute(LDAP* ld, LDAPMessage* entry, const char* name) {
  Attribute a{name, {}};
  berval** values = ldap_get_values_len(ld, entry, name);
  if (values == nullptr) return a;
  for (berval** v = values; *v != nullptr; ++v) {
    const auto* bytes = reinterpret_cast<const uint8_t*>((*v)->bv_val);
    a.values.emplace_back(bytes, bytes + (*v)->bv_len);
  }
  ldap_value_free_len(values);
  return a;
}

Entry read_entry(LDAP* ld, LDAPMessage* message) {
  Entry e;
  if (char* dn = ldap_get_dn(ld, message); dn != nullptr) {
    e.dn = dn;
    ldap_memfree(dn);
  }
  BerElement* ber = nullptr;
  for (char* name = ldap_first_attribute(ld, message, &ber); name != nullptr;
       name = ldap_next_attribute(ld, message, ber)) {
    e.attributes.push_back(read_attribute(ld, message, name));
    ldap_memfree(name);
  }
  if (ber != nullptr) ber_free(ber, 0);
  return e;
}

}  // namespace

std::unique_ptr<Session> Session::open(std::string_view host, int port, const Limits& limits,
                                       OpenStatus* status) {
  *status = OpenStatus::kInitFailed;
  if (!host_is_plain(host) || port < 1 || port > 65535) return nullptr;
  const std::string url = "ldap://" + std::string(host) + ":" + std::to_string(port);
  LDAP* ld = nullptr;
  if (ldap_initialize(&ld, url.c_str()) != LDAP_SUCCESS || ld == nullptr) return nullptr;
  const int version = LDAP_VERSION3;
  if (ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_OPT_SUCCESS) {
    *status = OpenStatus::kVersionRefused;
    ldap_unbind_ext(ld, nullptr, nullptr);
    return nullptr;
  }
  if (!set_limits(ld, limits)) {
    ldap_unbind_ext(ld, nullptr, nullptr);
    return nullptr;
  }
  *status = OpenStatus::kOk;
  return std::unique_ptr<Session>(new Session(ld, limits));
}

Session::~Session() { ldap_unbind_ext(as_ldap(handle_), nullptr, nullptr); }

bool Session::bind(const char* dn, const char* password) {
  berval credentials{};
  if (password != nullptr) {
    credentials.bv_val = const_cast<char*>(password);
    credentials.bv_len = std::char_traits<char>::length(password);
  }
  return ldap_sasl_bind_s(as_ldap(handle_), dn, LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr,
                          nullptr) == LDAP_SUCCESS;
}

bool Session::set_deref_always() {
  const int deref = LDAP_DEREF_ALWAYS;
  return ldap_set_option(as_ldap(handle_), LDAP_OPT_DEREF, &deref) == LDAP_OPT_SUCCESS;
}

bool Session::search(std::string_view base, Scope scope, std::string_view filter,
                     const std::vector<std::string>* attributes, std::vector<Entry>* entries) {
  entries->clear();
  LDAP* ld = as_ldap(handle_);
  std::vector<char*> names;
  if (attributes != nullptr) {
    for (const std::string& a : *attributes) names.push_back(const_cast<char*>(a.c_str()));
    names.push_back(nullptr);
  }
  timeval limit = seconds(limits_.operation);
  LDAPMessage* result = nullptr;
  const int rc = ldap_search_ext_s(
      ld, std::string(base).c_str(), scope == Scope::kBase ? LDAP_SCOPE_BASE : LDAP_SCOPE_SUBTREE,
      std::string(filter).c_str(), attributes != nullptr ? names.data() : nullptr, 0, nullptr,
      nullptr, &limit, limits_.size_limit, &result);
  if (result == nullptr) return false;
  for (LDAPMessage* m = ldap_first_entry(ld, result); m != nullptr; m = ldap_next_entry(ld, m))
    entries->push_back(read_entry(ld, m));
  ldap_msgfree(result);
  return rc == LDAP_SUCCESS;
}

bool dn_parses(std::string_view dn) {
  LDAPDN parsed = nullptr;
  const std::string text(dn);
  if (ldap_str2dn(text.c_str(), &parsed, LDAP_DN_FORMAT_LDAP) != LDAP_SUCCESS) return false;
  ldap_dnfree(parsed);
  return true;
}

}  // namespace plat::ldap
