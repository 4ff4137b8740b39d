#include "control/cms/recipients.h"

#include "control/cms/op_support.h"
#include "control/errors.h"
#include "control/select/certset.h"
#include "control/select/dialog_seam.h"
#include "env/alloc.h"
#include "foundation/text/hex.h"
#include "foundation/x509/cert_fields.h"
#include "plat/secure.h"
#include "services/ldap/ldap_client.h"
#include "services/validate/server_lists.h"
#include "services/validate/validate_front.h"
#include "storage/config/config_common.h"
#include "storage/media/media_items.h"

namespace {

constexpr int kNoDirectoryServer = 70014;
constexpr int kUserCertKind = 2;
constexpr int kAnonymousBinds = 3;

struct ChosenSet {
  T_MEDIA_INFO mi{};
  ~ChosenSet() { plat::secure_wipe(&mi, sizeof mi); }
};

}  // namespace

AxEnvelopeKind AxEnvelopeKindFor(T_CONTEXT* ctx) {
  const T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
  if (cfg != nullptr && cfg->PKCS_ENC_SIGNCERTOP != 0)
    return {T_ITEM_SIGN_CERT, T_ITEM_SIGN_KEY, 1};
  return {T_ITEM_KM_CERT, T_ITEM_KM_KEY, 2};
}

int AxFindDirectoryRecipient(T_CONTEXT* ctx, const char* dn, int certItem,
                             T_NAMED_CERT_ENTRY** list) {
  char* host = nullptr;
  int port = 0;
  int code = T_FindDirServer(ctx, nullptr, dn, &host, &port);
  if (code == 0 && (host == nullptr || host[0] == '\0' || port < 1)) code = kNoDirectoryServer;
  if (code == -1) code = kNoDirectoryServer;
  AxBuffer cert(ctx);
  // The directory's usage words: 2 signing, 1 key management.
  const int usage = certItem == T_ITEM_SIGN_CERT ? 2 : 1;
  if (code == 0)
    code = T_GetCertFromDirectory(ctx, host, port, dn, kUserCertKind, usage, kAnonymousBinds,
                                  nullptr, nullptr, 0, &cert.data);
  T_Free(ctx, host);
  if (code == 0) code = T_AppendNamedCert(ctx, dn, &cert.data, list);
  return code;
}

int AxAppendOwnRecipient(AxControl* c, T_CONTEXT* ctx, const AxEnvelopeKind& kind,
                         T_NAMED_CERT_ENTRY** list) {
  ChosenSet chosen;
  if (AxSelectCertset(c, AX_PURPOSE_USE2, kind.usage, &chosen.mi) != 0) return AXERR_USER_CANCEL;
  AxBuffer cert(ctx);
  int code = T_ReadMediaItem(ctx, &chosen.mi, kind.certItem, T_CLASS_OWN, &cert.data);
  if (code == 0) code = T_AppendNamedCert(ctx, chosen.mi.userFolder, &cert.data, list);
  return code;
}

int AxAppendHexRecipient(T_CONTEXT* ctx, const char* hex, T_NAMED_CERT_ENTRY** list) {
  uint8_t* bytes = nullptr;
  int length = 0;
  if (AxEmpty(hex) || T_HexToBytes(ctx, hex, &bytes, &length) != 0 || length <= 0) {
    T_Free(ctx, bytes);
    return AXERR_INVALID_INPUT;
  }
  AxBuffer cert(ctx);
  cert.data = {static_cast<uint32_t>(length), bytes};
  char* subject = nullptr;
  int code = T_GetCertSubjectDN(ctx, &cert.data, &subject) == 0 ? 0 : AXERR_INVALID_INPUT;
  if (code == 0) code = T_AppendNamedCert(ctx, subject, &cert.data, list);
  T_Free(ctx, subject);
  return code;
}

int AxValidateRecipients(T_CONTEXT* ctx, const T_NAMED_CERT_ENTRY* list) {
  for (const T_NAMED_CERT_ENTRY* node = list; node != nullptr; node = node->next)
    if (const int code = T_ValidateCert(ctx, &node->cert, T_USAGE_ENCRYPTION); code != 0)
      return code;
  return 0;
}
