/*
 * Checks host texts byte by byte and adds up entry sizes without calling any directory library.
 */
#include "plat/ldap_internal.h"

#include "plat/ldap.h"

namespace plat::ldap {

bool host_is_plain(std::string_view host) {
  if (host.empty() || host.size() > 255) return false;
  for (char c : host) {
    // A colon is refused, so neither "a:389" nor a numeric IPv6 address passes.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::size_t entry_bytes(const Entry& entry) {
  std::size_t n = entry.dn.size();
  for (const Attribute& a : entry.attributes) {
    n += a.name.size();
    for (const auto& v : a.values) n += v.size();
  }
  return n;
}

}  // namespace plat::ldap
