/*
 * Gives callers an LDAP session that is bound and ready to search, and picks attribute values out
 * of the entries a search returns. A caller expands its access mode with access_sequence, builds a
 * Target with target_of or split_target, and calls connect once per bind mode. connect looks in
 * the verification context's session cache first, and opens, binds and caches a session only when
 * none is found. A failed connect gives a null session; result code and detail text belong to the
 * context that owns the verification context.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "env/result.h"
#include "foundation/text/strings.h"
#include "services/ldap/ldap_cache.h"
#include "services/ldap/ldap_codes.h"
#include "services/ldap/ldap_internal.h"
#include "services/validate/server_lists.h"
#include "storage/config/cm_context.h"
#include "storage/config/verify_context.h"

namespace tk::ldap {

namespace {

constexpr int kDefaultPort = 389;

// Named binds reach only the directory-server list and the fallback server:
// a host from a page or a certificate never sees the configured identity.
bool configured(T_VERIFY_CONTEXT* vctx, const Target& t) {
  for (const T_DIR_SERVER* n = vctx->dirServers; n != nullptr; n = n->next)
    if (n->host != nullptr && n->port == t.port && T_StrICmp(n->host, t.host.c_str()) == 0)
      return true;
  const T_CERTMGR_CONTEXT* cm = vctx->owner != nullptr ? vctx->owner->certMgrCtx : nullptr;
  return cm != nullptr && cm->dirBind.fallbackHost[0] != '\0' && t.port == kFallbackPort &&
         T_StrICmp(cm->dirBind.fallbackHost, t.host.c_str()) == 0;
}

// No session: 50032 stored, the server named in the detail text.
plat::ldap::Session* fail(T_CONTEXT* ctx, const Target& t) {
  host_detail(ctx, t.host, t.port);
  TI_SetResult(ctx, T_ERR_DIR_CONNECT);
  return nullptr;
}

// The size test is strict, so a name that is just ";binary" stays whole. "cACertificate;BINARY"
// gives "cACertificate". The view points into the argument, which must outlive it.
std::string_view without_binary(std::string_view name) {
  constexpr std::string_view kBinary = ";binary";
  if (name.size() > kBinary.size() &&
      T_StrICmp(std::string(name.substr(name.size() - kBinary.size())).c_str(), ";binary") == 0)
    return name.substr(0, name.size() - kBinary.size());
  return name;
}

const Values* values_named(const plat::ldap::Entry& entry, std::string_view name, bool any_form) {
  for (const plat::ldap::Attribute& a : entry.attributes) {
    const std::string_view have = any_form ? without_binary(a.name) : std::string_view(a.name);
    const std::string_view want = any_form ? without_binary(name) : name;
    // An attribute without values is passed over, so a non-null result holds at least one value.
    // It points into the entry and lives no longer than that.
    if (T_StrICmp(std::string(have).c_str(), std::string(want).c_str()) == 0 && !a.values.empty())
      return &a.values;
  }
  return nullptr;
}

}  // namespace

T_CONTEXT* owner(T_VERIFY_CONTEXT* vctx) { return vctx != nullptr ? vctx->owner : nullptr; }

Target target_of(const char* host, int port) {
  return Target{host != nullptr ? host : "", port, host != nullptr ? host : "", port};
}

Target split_target(const char* host, int port) {
  Target t = target_of(host, port);
  const std::size_t colon = t.host.find(':');
  if (colon == std::string::npos) return t;
  const std::string after = t.host.substr(colon + 1);
  t.host.resize(colon);
  t.key_host = t.host;
  // "dir:1389" connects to port 1389 whatever port was passed, and "dir:" to 389.
  t.port = after.empty() ? kDefaultPort : tk::text::leading_int(after);
  return t;
}

std::vector<int> access_sequence(int mode) {
  switch (mode) {
    case 1:
      return {kBindAnonymousBinary};
    case 2:
      return {kBindAnonymousPlain};
    case 3:
      return {kBindAnonymousBinary, kBindAnonymousPlain};
    case 4:
      return {kBindNamed};
    case 5:
      return {kBindNamed, kBindAnonymousBinary};
    case 6:
      return {kBindNamed, kBindAnonymousPlain};
    case 7:
      return {kBindNamed, kBindAnonymousBinary, kBindAnonymousPlain};
    default:
      return {};
  }
}

plat::ldap::Session* connect(T_VERIFY_CONTEXT* vctx, const Target& t, int bind_mode,
                             const char* bind_dn, const char* password) {
  T_CONTEXT* ctx = vctx->owner;
  // The cache owns the returned session, so callers must not free it. The bind arguments count
  // only when a new session is opened.
  auto* session = static_cast<plat::ldap::Session*>(
      TI_FindLdapConnection(vctx, t.key_host.c_str(), t.key_port));
  if (session == nullptr) {
    const bool named = bind_mode == kBindNamed;
    // Refused before anything is opened, so an unlisted host gets neither a connection nor the
    // password.
    if (named && !configured(vctx, t)) return fail(ctx, t);
    plat::ldap::OpenStatus status{};
    std::unique_ptr<plat::ldap::Session> fresh =
        plat::ldap::Session::open(t.host, t.port, kLimits, &status);
    if (status == plat::ldap::OpenStatus::kVersionRefused) {
      std::snprintf(ctx->detailText2, sizeof ctx->detailText2, "LDAP Version 3 Setting Error");
      TI_SetResult(ctx, T_ERR_DIR_CONNECT);
      return nullptr;
    }
    if (fresh == nullptr) return fail(ctx, t);
    // An anonymous bind passes nulls even when the caller supplied a DN and password.
    if (!(named ? fresh->bind(bind_dn, password) : fresh->bind(nullptr, nullptr)))
      return fail(ctx, t);
    if (TI_AddLdapConnection(vctx, t.key_host.c_str(), t.key_port, fresh.get()) != T_OK)
      return nullptr;
    // Released only once the cache has taken the pointer; on the earlier returns the unique_ptr
    // still destroys the session.
    session = fresh.release();
  }
  // Set on each call, so a cached session gets it too.
  if (!session->set_deref_always()) return fail(ctx, t);
  return session;
}

void host_detail(T_CONTEXT* ctx, const std::string& host, int port) {
  std::snprintf(ctx->detailText2, sizeof ctx->detailText2, "IP:%s Port:%d", host.c_str(), port);
}

void entry_detail(T_CONTEXT* ctx, const std::string& host, int port, const char* dn) {
  std::snprintf(ctx->detailText2, sizeof ctx->detailText2, "IP:%s Port:%d DP:%s", host.c_str(),
                port, dn != nullptr ? dn : "");
}

const Values* find_values(const plat::ldap::Entry& entry,
                          std::initializer_list<const char*> names) {
  // Exact names go first, in the caller's order. The second pass helps when the server answers in
  // a form the caller did not list, such as "userCertificate" for "userCertificate;binary".
  for (const char* name : names)
    if (const Values* v = values_named(entry, name, false)) return v;
  for (const char* name : names)
    if (const Values* v = values_named(entry, name, true)) return v;
  return nullptr;
}

}  // namespace tk::ldap
