// What the directory client's attempts share: where a search goes, the
// connection through the session cache, the detail texts, and reading an
// entry's values by attribute name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "env/context.h"
#include "plat/ldap.h"

struct T_VERIFY_CONTEXT;

namespace tk::ldap {

using Values = std::vector<std::vector<uint8_t>>;

// Bind modes of one attempt.
inline constexpr int kBindNamed = 4;
inline constexpr int kBindAnonymousPlain = 2;
inline constexpr int kBindAnonymousBinary = 1;

// Every search waits up to this long, on every session.
inline constexpr plat::ldap::Limits kLimits{};
// The fallback directory server's port (its host is a setting).
inline constexpr int kFallbackPort = 22389;

// Where a search goes: the cache key and the server connected to (they
// differ only for a "host:port" text given with the cache's own port).
struct Target {
  std::string key_host;
  int key_port = 0;
  std::string host;
  int port = 0;
};
Target target_of(const char* host, int port);
// A host text "name:port" split (389 when no port follows the colon); the
// cache stays keyed by the port given.
Target split_target(const char* host, int port);

// The bind modes an access mode (1 to 7) runs, in order; empty otherwise.
std::vector<int> access_sequence(int mode);
// Plain attribute names for the named and the plain anonymous bind.
inline bool plain_names(int bind_mode) {
  return bind_mode == kBindNamed || bind_mode == kBindAnonymousPlain;
}

// The session for the target: the cached one, or a new one made, bound by
// the bind mode and cached. Aliases are dereferenced. Null with 50032
// stored (and the detail text written) when any step fails; credentials go
// only to a configured directory server.
plat::ldap::Session* connect(T_VERIFY_CONTEXT* vctx, const Target& target, int bind_mode,
                             const char* bind_dn, const char* password);

// "IP:%s Port:%d" and "IP:%s Port:%d DP:%s" into the second detail text.
void host_detail(T_CONTEXT* ctx, const std::string& host, int port);
void entry_detail(T_CONTEXT* ctx, const std::string& host, int port, const char* dn);

// The values of the first name in order that the entry has (case ignored);
// failing that, of the first name whose other form (with or without
// ";binary") it has, since directories return either. Null when none.
const Values* find_values(const plat::ldap::Entry& entry, std::initializer_list<const char*> names);

// The verification context's owner, or null.
T_CONTEXT* owner(T_VERIFY_CONTEXT* vctx);

}  // namespace tk::ldap
