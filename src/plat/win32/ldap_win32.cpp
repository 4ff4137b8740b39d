// The directory seam on wldap32. Only the wide-character entry points are
// called, with every text converted here: UTF-8 in (code page 949 for a text
// that is not valid UTF-8), UTF-8 out. The narrow entry points would convert
// from the ANSI code page again and garble text that is UTF-8 already.
#include <windows.h>
// windows.h first, then winldap.h, which winber.h needs
#include <winldap.h>
// last
#include <winber.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "plat/ldap.h"
#include "plat/ldap_internal.h"

namespace plat::ldap {

namespace {

constexpr UINT kKoreanCodePage = 949;

LDAP* as_ldap(void* handle) { return static_cast<LDAP*>(handle); }

int scope_of(Scope scope) {
  if (scope == Scope::kBase) return LDAP_SCOPE_BASE;
  return scope == Scope::kOneLevel ? LDAP_SCOPE_ONELEVEL : LDAP_SCOPE_SUBTREE;
}

// Tries strict UTF-8 first: without MB_ERR_INVALID_CHARS bad bytes would be replaced silently and
// the fallback never reached. The bytes B0 A1 are not valid UTF-8, so they are read in code page
// 949 and give one Hangul syllable. Empty text, or text neither page converts, gives an empty
// string.
std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int n = static_cast<int>(text.size());
  UINT page = CP_UTF8;
  int count = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), n, nullptr, 0);
  if (count <= 0) {
    page = kKoreanCodePage;
    count = MultiByteToWideChar(page, 0, text.data(), n, nullptr, 0);
  }
  if (count <= 0) return {};
  std::wstring out(static_cast<std::size_t>(count), L'\0');
  // The flags must match those of the counting call, or the length could differ from count.
  MultiByteToWideChar(page, page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, text.data(), n, out.data(),
                      count);
  return out;
}

// Null gives an empty string.
std::string narrow(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return {};
  const int count = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (count <= 1) return {};
  std::string out(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), count, nullptr, nullptr);
  // With length -1 the count includes the terminator: "ab" gives 3, and dropping the last
  // character leaves 2.
  out.pop_back();
  return out;
}

// Limits go in by address, but LDAP_OPT_OFF is itself the value to pass. With referrals off, the
// library does not contact other servers by itself.
bool set_limits(LDAP* ld, const Limits& limits) {
  ULONG time_limit = static_cast<ULONG>(limits.operation.count());
  ULONG size_limit = static_cast<ULONG>(limits.size_limit);
  return ldap_set_optionW(ld, LDAP_OPT_TIMELIMIT, &time_limit) == LDAP_SUCCESS &&
         ldap_set_optionW(ld, LDAP_OPT_SIZELIMIT, &size_limit) == LDAP_SUCCESS &&
         ldap_set_optionW(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) == LDAP_SUCCESS;
}

// Uses the length-counted values because a value may be binary and hold zero bytes. An attribute
// without values keeps its name and an empty list. The name still belongs to the caller.
Attribute read_attribute(LDAP* ld, LDAPMessage* entry, wchar_t* name) {
  Attribute a{narrow(name), {}};
  berval** values = ldap_get_values_lenW(ld, entry, name);
  if (values == nullptr) return a;
  for (berval** v = values; *v != nullptr; ++v) {
    const auto* bytes = reinterpret_cast<const uint8_t*>((*v)->bv_val);
    a.values.emplace_back(bytes, bytes + (*v)->bv_len);
  }
  ldap_value_free_len(values);
  return a;
}

// Copies everything out of the message, which the caller still has to free. The DN and each
// attribute name are allocated by the library and released here once copied.
Entry read_entry(LDAP* ld, LDAPMessage* message) {
  Entry e;
  if (wchar_t* dn = ldap_get_dnW(ld, message); dn != nullptr) {
    e.dn = narrow(dn);
    ldap_memfreeW(dn);
  }
  BerElement* ber = nullptr;
  for (wchar_t* name = ldap_first_attributeW(ld, message, &ber); name != nullptr;
       name = ldap_next_attributeW(ld, message, ber)) {
    e.attributes.push_back(read_attribute(ld, message, name));
    ldap_memfreeW(name);
  }
  // The second argument is 0 because the buffer behind this element belongs to the message.
  if (ber != nullptr) ber_free(ber, 0);
  return e;
}

}  // namespace

// ldap_initW only prepares the session; the network is first used by ldap_connect, so version and
// limits are set before it. Each failure after ldap_initW unbinds, which also frees ld; on success
// the Session owns it and its destructor unbinds. A failed connect is reported as kInitFailed as
// well.
std::unique_ptr<Session> Session::open(std::string_view host, int port, const Limits& limits,
                                       OpenStatus* status) {
  *status = OpenStatus::kInitFailed;
  if (!host_is_plain(host) || port < 1 || port > 65535) return nullptr;
  std::wstring whost = widen(host);
  LDAP* ld = ldap_initW(whost.data(), static_cast<ULONG>(port));
  if (ld == nullptr) return nullptr;
  ULONG version = LDAP_VERSION3;
  if (ldap_set_optionW(ld, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_SUCCESS) {
    *status = OpenStatus::kVersionRefused;
    ldap_unbind(ld);
    return nullptr;
  }
  l_timeval connect_limit{static_cast<LONG>(limits.network.count()), 0};
  if (!set_limits(ld, limits) || ldap_connect(ld, &connect_limit) != LDAP_SUCCESS) {
    ldap_unbind(ld);
    return nullptr;
  }
  *status = OpenStatus::kOk;
  return std::unique_ptr<Session>(new Session(ld, limits));
}

Session::~Session() { ldap_unbind(as_ldap(handle_)); }

// A null dn or password is passed on as null, distinct from an empty text; both null make an
// anonymous bind.
bool Session::bind(const char* dn, const char* password) {
  std::wstring wdn = dn != nullptr ? widen(dn) : std::wstring();
  std::wstring wpassword = password != nullptr ? widen(password) : std::wstring();
  const ULONG rc = ldap_simple_bind_sW(as_ldap(handle_), dn != nullptr ? wdn.data() : nullptr,
                                       password != nullptr ? wpassword.data() : nullptr);
  // Wipes the wide copy made here before its memory is released. A plain memset could be optimised
  // away, as the buffer is not read again. The caller's own text is left alone.
  SecureZeroMemory(wpassword.data(), wpassword.size() * sizeof(wchar_t));
  return rc == LDAP_SUCCESS;
}

bool Session::set_deref_always() {
  ULONG deref = LDAP_DEREF_ALWAYS;
  return ldap_set_optionW(as_ldap(handle_), LDAP_OPT_DEREF, &deref) == LDAP_SUCCESS;
}

// Null attributes asks for all user attributes. Entries are collected until the final result
// message arrives. After kTooLarge the list is empty; after kFailed it may still hold the entries
// that came before the failure.
SearchStatus Session::search(std::string_view base, Scope scope, std::string_view filter,
                             const std::vector<std::string>* attributes,
                             std::vector<Entry>* entries) {
  entries->clear();
  LDAP* ld = as_ldap(handle_);
  std::wstring wbase = widen(base);
  std::wstring wfilter = widen(filter);
  std::vector<std::wstring> wnames;
  std::vector<wchar_t*> names;
  if (attributes != nullptr) {
    for (const std::string& a : *attributes) wnames.push_back(widen(a));
    // Pointers are taken only once wnames is complete: a later push_back could move the strings
    // and leave earlier pointers dangling.
    for (std::wstring& w : wnames) names.push_back(w.data());
    names.push_back(nullptr);
  }
  ULONG id = 0;
  if (ldap_search_extW(ld, wbase.data(), static_cast<ULONG>(scope_of(scope)),
                       wfilter.data(), attributes != nullptr ? names.data() : nullptr, 0, nullptr,
                       nullptr, static_cast<ULONG>(limits_.operation.count()),
                       static_cast<ULONG>(limits_.size_limit), &id) != LDAP_SUCCESS)
    return SearchStatus::kFailed;
  // One message at a time, so that no more than the limit is ever held.
  const auto deadline = std::chrono::steady_clock::now() + limits_.operation;
  std::size_t bytes = 0;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(
        deadline - std::chrono::steady_clock::now());
    // Whole seconds are cut off, so 0.9 seconds left counts as 0; the minimum of 1 keeps the call
    // from turning into a mere poll.
    l_timeval wait{static_cast<LONG>(std::max<long long>(left.count(), 1)), 0};
    LDAPMessage* message = nullptr;
    const ULONG type = ldap_result(ld, id, LDAP_MSG_ONE, &wait, &message);
    // 0 is a timeout and -1 an error. Either way the search is abandoned, so that the server need
    // not go on with it.
    if (type == 0 || type == static_cast<ULONG>(-1)) {
      if (message != nullptr) ldap_msgfree(message);
      ldap_abandon(ld, id);
      return SearchStatus::kFailed;
    }
    if (type == LDAP_RES_SEARCH_ENTRY) {
      entries->push_back(read_entry(ld, message));
      bytes += entry_bytes(entries->back());
      ldap_msgfree(message);
      // Checked after the entry is added, so the list can pass the limit by one entry before it is
      // dropped. A total of exactly max_bytes is accepted.
      if (bytes > limits_.max_bytes) {
        ldap_abandon(ld, id);
        entries->clear();
        return SearchStatus::kTooLarge;
      }
      continue;
    }
    if (type != LDAP_RES_SEARCH_RESULT) {
      ldap_msgfree(message);  // a referral: not followed
      continue;
    }
    ULONG code = LDAP_OTHER;
    const ULONG parsed =
        ldap_parse_resultW(ld, message, &code, nullptr, nullptr, nullptr, nullptr, TRUE);
    return parsed == LDAP_SUCCESS && code == LDAP_SUCCESS ? SearchStatus::kOk : SearchStatus::kFailed;
  }
}

// The split parts are thrown away; only whether the library could split the name counts.
bool dn_parses(std::string_view dn) {
  std::wstring wdn = widen(dn);
  wchar_t** parts = ldap_explode_dnW(wdn.data(), 1);
  if (parts == nullptr) return false;
  ldap_value_freeW(parts);
  return true;
}

}  // namespace plat::ldap
