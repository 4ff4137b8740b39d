// The directory seam on OpenLDAP's libldap.
#include <ldap.h>

#include <sys/time.h>

#include <algorithm>
#include <cerrno>

#include <string>

#include "plat/ldap.h"
#include "plat/ldap_internal.h"

namespace plat::ldap {

namespace {

LDAP* as_ldap(void* handle) { return static_cast<LDAP*>(handle); }

int scope_of(Scope scope) {
  if (scope == Scope::kBase) return LDAP_SCOPE_BASE;
  return scope == Scope::kOneLevel ? LDAP_SCOPE_ONELEVEL : LDAP_SCOPE_SUBTREE;
}

timeval seconds(std::chrono::seconds s) { return timeval{static_cast<time_t>(s.count()), 0}; }

// No single message past the limit is read into memory: the socket
// buffer of the session's connection refuses it.
// (The count of entry bytes below holds the limit all the same.)
bool limit_incoming(LDAP* ld, std::size_t max_bytes) {
  // libldap hands out its own buffer object here, so it is borrowed and must not be freed.
  Sockbuf* sb = nullptr;
  if (ldap_get_option(ld, LDAP_OPT_SOCKBUF, &sb) == LDAP_OPT_SUCCESS && sb != nullptr) {
    // Room for the message's own framing beyond the entry bytes counted.
    ber_len_t max = max_bytes + (ber_len_t{64} << 10);
    ber_sockbuf_ctrl(sb, LBER_SB_OPT_SET_MAX_INCOMING, &max);
  }
  return true;
}

// Puts the limits on the handle before it is used, so they already hold for the first connection
// and bind. The network timeout covers connecting, the operation timeout covers waits in
// synchronous calls, and the time and size limits go to the server with a search. Referrals are
// switched off because libldap would otherwise follow them to other servers by itself. The first
// option refused ends the chain with false.
bool set_limits(LDAP* ld, const Limits& limits) {
  const timeval network = seconds(limits.network);
  const timeval operation = seconds(limits.operation);
  const int time_limit = static_cast<int>(limits.operation.count());
  return ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &network) == LDAP_OPT_SUCCESS &&
         ldap_set_option(ld, LDAP_OPT_TIMEOUT, &operation) == LDAP_OPT_SUCCESS &&
         ldap_set_option(ld, LDAP_OPT_TIMELIMIT, &time_limit) == LDAP_OPT_SUCCESS &&
         ldap_set_option(ld, LDAP_OPT_SIZELIMIT, &limits.size_limit) == LDAP_OPT_SUCCESS &&
         ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) == LDAP_OPT_SUCCESS &&
         limit_incoming(ld, limits.max_bytes);
}

// Copies one attribute's values out of the message, so the result outlives ldap_msgfree. An
// attribute without values comes back with its name and an empty list.
Attribute read_attribute(LDAP* ld, LDAPMessage* entry, const char* name) {
  Attribute a{name, {}};
  berval** values = ldap_get_values_len(ld, entry, name);
  if (values == nullptr) return a;
  // The array ends with a null pointer. Each value is copied by bv_len, not up to a zero byte, so
  // binary values such as certificates arrive whole.
  for (berval** v = values; *v != nullptr; ++v) {
    const auto* bytes = reinterpret_cast<const uint8_t*>((*v)->bv_val);
    a.values.emplace_back(bytes, bytes + (*v)->bv_len);
  }
  ldap_value_free_len(values);
  return a;
}

// Turns one entry message into an owned Entry. The DN and each attribute name are allocated by the
// library and freed here once copied; the message itself stays with the caller.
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
  // The cursor belongs to this walk but the bytes under it belong to the message, hence the 0:
  // free the element, not the buffer.
  if (ber != nullptr) ber_free(ber, 0);
  return e;
}

}  // namespace

// Builds a handle with version and limits set, then passes it to the Session, whose destructor
// releases it. ldap_initialize does not contact the server, so kOk says nothing about whether the
// host answers; that shows at the first operation. The status starts as kInitFailed, which
// therefore also covers a bad host or port and a refused limit.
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
    // No Session owns the handle yet, so each failing path from here on must release it itself.
    // Unbind is also the call that frees a handle that was not bound.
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

// Does a simple bind and waits for the answer. A null password is sent as zero-length credentials,
// the same as an empty one.
bool Session::bind(const char* dn, const char* password) {
  berval credentials{};
  if (password != nullptr) {
    credentials.bv_val = const_cast<char*>(password);
    credentials.bv_len = std::char_traits<char>::length(password);
  }
  return ldap_sasl_bind_s(as_ldap(handle_), dn, LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr,
                          nullptr) == LDAP_SUCCESS;
}

// The option sits on the handle, so it affects searches started after this call.
bool Session::set_deref_always() {
  const int deref = LDAP_DEREF_ALWAYS;
  return ldap_set_option(as_ldap(handle_), LDAP_OPT_DEREF, &deref) == LDAP_OPT_SUCCESS;
}

// Sends one search and gathers its entries until the final result message arrives. The list is
// emptied first and again on kTooLarge, but kFailed can leave the entries read so far in it, so
// callers must go by the status.
SearchStatus Session::search(std::string_view base, Scope scope, std::string_view filter,
                             const std::vector<std::string>* attributes,
                             std::vector<Entry>* entries) {
  entries->clear();
  LDAP* ld = as_ldap(handle_);
  // libldap wants a null-terminated array of char pointers. These point into the caller's strings,
  // which must stay unchanged during the call. A null attribute list is passed on as null and asks
  // for all user attributes.
  std::vector<char*> names;
  if (attributes != nullptr) {
    for (const std::string& a : *attributes) names.push_back(const_cast<char*>(a.c_str()));
    names.push_back(nullptr);
  }
  timeval limit = seconds(limits_.operation);
  int id = 0;
  if (ldap_search_ext(ld, std::string(base).c_str(),
                      scope_of(scope),
                      std::string(filter).c_str(), attributes != nullptr ? names.data() : nullptr,
                      0, nullptr, nullptr, &limit, limits_.size_limit, &id) != LDAP_SUCCESS)
    return SearchStatus::kFailed;
  // One message at a time, so that no more than the limit is ever held.
  const auto deadline = std::chrono::steady_clock::now() + limits_.operation;
  std::size_t bytes = 0;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(
        deadline - std::chrono::steady_clock::now());
    // The wait is at least one second, because a zero timeval would make ldap_result poll and
    // return at once.
    timeval wait = seconds(std::max(left, std::chrono::seconds{1}));
    LDAPMessage* message = nullptr;
    errno = 0;
    const int type = ldap_result(ld, id, LDAP_MSG_ONE, &wait, &message);
    if (type <= 0) {
      // A message past the socket's limit fails the read with ERANGE.
      const bool oversized = type < 0 && errno == ERANGE;
      // After a timeout the search is still running on the server, so it is abandoned.
      if (type == 0) ldap_abandon_ext(ld, id, nullptr, nullptr);
      if (oversized) entries->clear();
      return oversized ? SearchStatus::kTooLarge : SearchStatus::kFailed;
    }
    if (type == LDAP_RES_SEARCH_ENTRY) {
      entries->push_back(read_entry(ld, message));
      bytes += entry_bytes(entries->back());
      ldap_msgfree(message);
      // The sum is checked after each entry: with a limit of 1000, entries of 600 and 500 bytes
      // stop at 1100, while a sum of exactly 1000 passes.
      if (bytes > limits_.max_bytes) {
        ldap_abandon_ext(ld, id, nullptr, nullptr);
        entries->clear();
        return SearchStatus::kTooLarge;
      }
      continue;
    }
    if (type != LDAP_RES_SEARCH_RESULT) {
      ldap_msgfree(message);  // a referral: not followed
      continue;
    }
    int code = LDAP_OTHER;
    // The last argument makes the parse free the message, so there is no ldap_msgfree on this
    // path. Both the parse and the server's own result code must succeed.
    const int parsed = ldap_parse_result(ld, message, &code, nullptr, nullptr, nullptr, nullptr, 1);
    return parsed == LDAP_SUCCESS && code == LDAP_SUCCESS ? SearchStatus::kOk : SearchStatus::kFailed;
  }
}

// Checks syntax only, with no session and no lookup. The copy supplies the terminating zero that
// the library needs.
bool dn_parses(std::string_view dn) {
  LDAPDN parsed = nullptr;
  const std::string text(dn);
  if (ldap_str2dn(text.c_str(), &parsed, LDAP_DN_FORMAT_LDAP) != LDAP_SUCCESS) return false;
  ldap_dnfree(parsed);
  return true;
}

}  // namespace plat::ldap
