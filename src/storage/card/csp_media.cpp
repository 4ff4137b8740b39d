#include "storage/card/csp_media.h"

#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "storage/card/card_files.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/media/media_items.h"

namespace {

// The provider's certificate, whatever the item; the signing certificate
// read last is kept in the certificate-manager context.
int read_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int, CSSM_DATA* out) {
  T_CERTMGR_CONTEXT* cm = ctx->certMgrCtx;
  CSSM_DATA cert{0, nullptr};
  if (TI_ReadCspCardCertificate(cm, mi->devicePort, 0, mi->pin, &cert) != 0 ||
      cert.Data == nullptr || cert.Length == 0) {
    T_Free(ctx, cert.Data);
    return T_ERR_MEDIA_READ;
  }
  if (item == T_ITEM_SIGN_CERT) {
    auto* copy = static_cast<uint8_t*>(T_Alloc(ctx, cert.Length, 1));
    if (copy == nullptr) {
      T_Free(ctx, cert.Data);
      return T_ERR_MEMORY;
    }
    std::memcpy(copy, cert.Data, cert.Length);
    T_Free(ctx, cm->lastCspCert.Data);
    cm->lastCspCert = CSSM_DATA{cert.Length, copy};
  }
  *out = cert;
  return T_OK;
}

int write_item(T_CONTEXT*, T_MEDIA_INFO*, int item, int, const CSSM_DATA*) {
  return item >= T_ITEM_SIGN_KEY && item <= T_ITEM_KM_CERT ? T_OK : T_ERR_MEDIA_ITEM;
}

// The provider's keys and certificate are not removed through the toolkit.
int remove_item(T_CONTEXT*, T_MEDIA_INFO*, int, int) { return T_ERR_MEDIA_KIND; }

}  // namespace

const T_MEDIA_BACKEND& TI_CspMediaBackend() {
  static const T_MEDIA_BACKEND backend = {read_item, write_item, remove_item};
  return backend;
}
