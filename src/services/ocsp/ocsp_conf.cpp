/*
 * Loads the OCSP settings file into the settings block and the responder list of the verification
 * context. T_LoadOcspConf reads the file and has for_each_conf_setting call apply for each
 * recognised line; apply sets the letter and its matching word together, or parses a server value
 * and adds it to the list. A setting that the file does not mention keeps its earlier value, while
 * the responder list starts afresh.
 */
#include "services/ocsp/ocsp_conf.h"

#include <optional>
#include <string>
#include <string_view>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/files.h"
#include "services/ocsp/ocsp_conf_file.h"
#include "services/validate/server_lists.h"
#include "storage/config/config_keys_internal.h"
#include "storage/config/result_codes.h"
#include "storage/config/text_copy.h"
#include "storage/config/text_lines.h"
#include "storage/config/verify_context.h"

namespace {

using tk::ocsp::ConfSetting;

// A match on the start of the value, so text after the word does not matter.
bool value_is(std::string_view value, std::string_view word) {
  return tk::config::starts_with(value, word, true);
}

struct Server {
  std::string name, host, path;
  int port = 0;
};

// name|host|port|path; later fields are ignored. Name, host and path must
// be present; host and path fit the block's fields, the port 8 digits.
std::optional<Server> parse_server(std::string_view value) {
  const auto f = tk::ocsp::split_server_value(value);
  if (f[0].empty() || f[1].empty() || f[3].empty()) return std::nullopt;
  // 99 characters leave room for the terminator in the 100-byte fields, and 8 digits (at most
  // 99999999) cannot overflow the int port.
  if (f[1].size() > 99 || f[3].size() > 99 || f[2].size() > 8) return std::nullopt;
  Server s{std::string(f[0]), std::string(f[1]), std::string(f[3]), 0};
  for (char c : f[2]) {
    // Reading stops at the first character that is not a digit: "80a1" gives 80, and an empty
    // field gives 0.
    if (c < '0' || c > '9') break;
    s.port = s.port * 10 + (c - '0');
  }
  return s;
}

void apply(T_CONTEXT* ctx, T_OCSP_CONFIG& c, ConfSetting setting, std::string_view value) {
  switch (setting) {
    // An unrecognised value here or for the protocol keeps the previous setting, whereas the sign,
    // method and yessign cases fall back to 'F' or 'N'.
    case ConfSetting::verify_type:
      if (value_is(value, "OCSP")) c.verifyCertType = 'O';
      if (value_is(value, "CRL")) c.verifyCertType = 'C';
      break;
    case ConfSetting::sign:
      c.signBool = value_is(value, "TRUE") ? 'T' : 'F';
      c.signWord = c.signBool == 'T' ? 1 : 0;
      break;
    case ConfSetting::protocol:
      if (value_is(value, "HTTP")) {
        c.protocol = 'H';
        c.protocolWord = 1;
      } else if (value_is(value, "TCPIP")) {
        c.protocol = 'T';
        c.protocolWord = 2;
      }
      break;
    case ConfSetting::method:
      c.method = value_is(value, "GET") ? 'G' : value_is(value, "POST") ? 'P' : 'N';
      c.methodWord = c.method == 'G' ? 1 : c.method == 'P' ? 2 : 0;
      break;
    case ConfSetting::yessign:
      c.yessignServer = value_is(value, "YES") ? 'T' : 'F';
      c.yessignWord = c.yessignServer == 'T' ? 1 : 0;
      break;
    case ConfSetting::default_server:
    case ConfSetting::server: {
      const auto s = parse_server(value);
      if (!s) break;
      // The default responder is stored in the def fields and also joins the list like the others.
      if (setting == ConfSetting::default_server) {
        TI_CopyIntoField(c.defHost, sizeof c.defHost, s->host);
        TI_CopyIntoField(c.defPath, sizeof c.defPath, s->path);
        c.defPort = s->port;
      }
      T_AddOcspServer(ctx, s->name.c_str(), s->host.c_str(), s->port, s->path.c_str());
      break;
    }
  }
}

}  // namespace

int T_LoadOcspConf(T_CONTEXT* ctx, const char* path) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  CSSM_DATA content{};
  if (T_ReadFile(ctx, path, &content) != T_OK) return TI_SetResult(ctx, T_ERR_OCSP_CONF);
  const std::string_view text = tk::config::content_text(&content);
  if (!tk::config::split_lines(text).empty()) {
    // The old list goes before the first server line is applied, since apply only appends. A file
    // with nothing but comment lines therefore leaves the list empty.
    T_FreeOcspServerList(ctx);
    tk::ocsp::for_each_conf_setting(text, [&](ConfSetting setting, std::string_view value) {
      apply(ctx, ctx->verifyCtx->ocsp, setting, value);
    });
  }
  // Freed only after the last setting is applied, because text and the values point into this
  // block.
  T_Free(ctx, content.Data);
  return TI_SetResult(ctx, T_OK);
}

void* T_GetOcspConfig(T_CONTEXT* ctx) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return nullptr;
  // Points into the context, which keeps ownership: the caller must not free it.
  return &ctx->verifyCtx->ocsp;
}
