#include "control/verify/verify_services.h"

#include <string>

#include "control/cms/recipients.h"
#include "services/validate/cert_chain.h"
#include "services/validate/chain_build.h"
#include "storage/config/verify_context.h"
#include "storage/media/media_info.h"

namespace {

// The directories' chain, as the toolkit's own validation builds it.
int directory_chain(T_CONTEXT* ctx, const CSSM_DATA* cert, int pathOption, int crlOption, int,
                    T_CERT_CHAIN_NODE** chain) {
  const int requireRoot = ctx->verifyCtx != nullptr ? ctx->verifyCtx->publicCaFlag : 0;
  const int rc = T_BuildCertChain(ctx, cert, pathOption, crlOption, requireRoot, chain);
  if (rc != 0) {
    T_FreeCertChainNodes(ctx, *chain);
    *chain = nullptr;
  }
  return rc;
}

int store_nothing(T_CONTEXT*, const T_CERT_CHAIN_NODE*, int, int) { return 0; }

// Each name's user certificate from its CA's directory server.
int directory_search(T_CONTEXT* ctx, const char* names, int usage, int, T_NAMED_CERT_ENTRY** out) {
  const std::string all = names != nullptr ? names : "";
  const int item = usage == 3 ? T_ITEM_SIGN_CERT : T_ITEM_KM_CERT;
  std::size_t start = 0;
  while (start <= all.size()) {
    const std::size_t end = std::min(all.find('|', start), all.size());
    const std::string name = all.substr(start, end - start);
    if (!name.empty() && T_FindNamedCert(ctx, name.c_str(), *out) == nullptr) {
      if (const int rc = AxFindDirectoryRecipient(ctx, name.c_str(), item, out); rc != 0) return rc;
    }
    start = end + 1;
  }
  return 0;
}

int no_root(T_CONTEXT*, int, int, CSSM_DATA*) { return -1; }
int not_confirmed(T_CONTEXT*, const CSSM_DATA*) { return -1; }

AxVerifyServices services = AxDefaultVerifyServices();

}  // namespace

AxVerifyServices AxDefaultVerifyServices() {
  AxVerifyServices s;
  s.getCertChain = directory_chain;
  s.saveCertChain = store_nothing;
  s.findCerts = directory_search;
  s.getRootCert = no_root;
  s.confirmRootCa = not_confirmed;
  return s;
}

void AxSetVerifyServices(const AxVerifyServices& s) { services = s; }
const AxVerifyServices& AxGetVerifyServices() { return services; }
