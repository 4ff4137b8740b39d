// What both directory layers share.
#pragma once

#include <string_view>

namespace plat::ldap {

// Hosts are names or addresses: anything else could reshape the URL or the
// library's host list.
bool host_is_plain(std::string_view host);

}  // namespace plat::ldap
