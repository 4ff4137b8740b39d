// What both directory layers share.
#pragma once

#include <cstddef>
#include <string_view>

namespace plat::ldap {

// Hosts are names or addresses: anything else could reshape the URL or the
// library's host list.
bool host_is_plain(std::string_view host);

struct Entry;

// The bytes an entry brings: its DN, attribute names and values.
std::size_t entry_bytes(const Entry& entry);

}  // namespace plat::ldap
