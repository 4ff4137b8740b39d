/*
 * Builds the recipient list that an enveloping encrypts to, from a directory search, the user's
 * chosen set or hex text. Each source appends to or fills the caller's list and returns a code,
 * without freeing the list on failure; AxRecipients does that. The kind worked out from the
 * configuration selects which certificate is searched for or read from the set.
 */
#include "control/cms/recipients.h"

#include "control/cms/op_support.h"
#include "control/errors.h"
#include "control/select/certset.h"
#include "control/select/dialog_seam.h"
#include "control/verify/validate_ops.h"
#include "env/alloc.h"
#include "foundation/text/hex.h"
#include "foundation/x509/cert_fields.h"
#include "plat/secure.h"
#include "services/validate/validate_front.h"
#include "storage/chain/cert_search.h"
#include "storage/config/config_common.h"
#include "storage/media/media_items.h"

namespace {

constexpr int kLocalOnly = 1;
constexpr int kDirectoriesOnly = 2;
constexpr int kNothingFound = 70006;

struct ChosenSet {
  T_MEDIA_INFO mi{};
  // The structure has a password field, so it is wiped on every way out.
  ~ChosenSet() { plat::secure_wipe(&mi, sizeof mi); }
};

}  // namespace

AxEnvelopeKind AxEnvelopeKindFor(T_CONTEXT* ctx) {
  const T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
  // Without a configuration the key-management kind applies.
  if (cfg != nullptr && cfg->PKCS_ENC_SIGNCERTOP != 0)
    return {T_ITEM_SIGN_CERT, T_ITEM_SIGN_KEY, 1};
  return {T_ITEM_KM_CERT, T_ITEM_KM_KEY, 2};
}

int AxFindRecipients(AxControl* c, T_CONTEXT* ctx, const char* dn, int certItem,
                     bool serverCertFirst, T_NAMED_CERT_ENTRY** list) {
  // A lookup that succeeds with an empty list does not count, and the search moves on to the
  // directories.
  if (serverCertFirst && T_GetServerCert(ctx, dn, certItem, kLocalOnly, list) == 0 &&
      *list != nullptr)
    return 0;
  const int code = T_FindCerts(ctx, dn, certItem, kDirectoriesOnly, list);
  if (code != 0) return code;
  // A search can succeed and still find nobody; this turns that into an error, so that the list's
  // first entry can be used below.
  if (*list == nullptr) return kNothingFound;
  const T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
  // Keeping a copy is a convenience: the operation goes on without it.
  if (cfg != nullptr && cfg->PKCS_ENC_SAVECERT != 0) {
    // AxSaveRecipientCert overwrites the last error on success as well as on failure, so the
    // earlier value is put back. Only the first entry is kept.
    const int lastError = c->lastError;
    AxSaveRecipientCert(c, &(*list)->cert, certItem);
    c->lastError = lastError;
  }
  return 0;
}

int AxAppendOwnRecipient(AxControl* c, T_CONTEXT* ctx, const AxEnvelopeKind& kind,
                         T_NAMED_CERT_ENTRY** list) {
  ChosenSet chosen;
  // Whatever code the selection ends with, the caller sees a cancel.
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
    // The conversion may have left a block even when the length is unusable, and no AxBuffer owns
    // it yet.
    T_Free(ctx, bytes);
    return AXERR_INVALID_INPUT;
  }
  AxBuffer cert(ctx);
  cert.data = {static_cast<uint32_t>(length), bytes};
  char* subject = nullptr;
  // Reading the subject also serves as the test that the bytes are a certificate: valid hex of
  // something else ends here as invalid input.
  int code = T_GetCertSubjectDN(ctx, &cert.data, &subject) == 0 ? 0 : AXERR_INVALID_INPUT;
  if (code == 0) code = T_AppendNamedCert(ctx, subject, &cert.data, list);
  T_Free(ctx, subject);
  return code;
}

int AxValidateRecipients(AxControl* c, const T_NAMED_CERT_ENTRY* list) {
  // The configured method, with the chain from the local stores, which
  // also makes the stored root the trusted one.
  return AxValidateCertInCertList_SelectOwner(c, list, nullptr, nullptr, T_ITEM_KM_CERT, T_CLASS_OTHER);
}
