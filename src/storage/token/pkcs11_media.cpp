/*
 * Serves the media layer's read, write and remove calls, and its certificate listing, from a
 * PKCS#11 token. The three item functions reach the layer through one backend table: each takes
 * PIN, subject folder and object id from the media record, calls the token object functions and
 * turns their answer into a media code with pin_code. Writing a certificate also changes the
 * record, whose id is then the one later reads and removals use. The listing works on the shared
 * token state instead, so a token must already be bound there, and it is reached through a
 * separately installed lister.
 */
#include "storage/token/pkcs11_media.h"

#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "plat/secure.h"
#include "storage/config/result_codes.h"
#include "storage/keys/pbe_private_key.h"
#include "storage/media/cert_list.h"
#include "storage/token/pkcs11_binding.h"
#include "storage/token/token_handling.h"
#include "storage/token/token_objects.h"
#include "storage/token/token_templates_internal.h"
#include "storage/token/token_vid_random.h"

namespace {

// What a wrong or locked PIN of the token becomes for the media items.
constexpr int kTokenPinWrong = 130007;
constexpr int kTokenPinLocked = 130009;

// The smallest value that can be a certificate.
constexpr CK_ULONG kMinCertSize = 30;

// Translates the login answers that pass through the token calls: CKR_PIN_INCORRECT (160) becomes
// 130007 and CKR_PIN_LOCKED (164) becomes 130009. Any other failure becomes the caller's choice,
// otherwise.
int pin_code(int rc, int otherwise) {
  if (rc == T_OK) return T_OK;
  if (rc == static_cast<int>(CKR_PIN_INCORRECT)) return kTokenPinWrong;
  if (rc == static_cast<int>(CKR_PIN_LOCKED)) return kTokenPinLocked;
  return otherwise;
}

// A view of the record's id, which still owns the bytes, so the result must not be freed. Lengths
// of zero or below give an empty id; cast unchecked, -1 would become 4294967295.
CSSM_DATA object_of(const T_MEDIA_INFO* mi) {
  if (mi->tokenObject.data == nullptr || mi->tokenObject.length <= 0) return CSSM_DATA{0, nullptr};
  return CSSM_DATA{static_cast<uint32_t>(mi->tokenObject.length), mi->tokenObject.data};
}

int read_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int, CSSM_DATA* out) {
  const CSSM_DATA id = object_of(mi);
  const int rc = item == 1 || item == 2
                     ? TI_FindPkcs11PrivateKey(ctx, item, mi->pin, mi->userFolder, &id, out)
                     : TI_ReadPkcs11CertObject(ctx, item, mi->pin, mi->userFolder, &id, out);
  return pin_code(rc, T_ERR_MEDIA_KIND);
}

// The opened key goes to the token, and R (when the key carries one) with it.
int write_key(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, const CSSM_DATA* encrypted) {
  CSSM_KEY key{};
  CSSM_DATA random{0, nullptr};
  // Two secrets are in play: the record's password opens the encrypted key, while its PIN logs in
  // to the token.
  int rc = T_PBE_DecryptPrivateKey(ctx, mi->password, encrypted, &key.KeyData, &random);
  const CSSM_DATA id = object_of(mi);
  if (rc == T_OK)
    rc = TI_WritePkcs11PrivateKeyObject(ctx->certMgrCtx, item, mi->pin, mi->userFolder, &id, &key);
  if (rc == T_OK && random.Length > 0) {
    tk::token::Bytes raw;
    // R is stored under the raw object id, so the record's id is resolved first. If that fails,
    // the -1 becomes T_ERR_MEDIA_KIND in write_item.
    const bool known = tk::token::object_id(ctx, &id, &raw);
    const CSSM_DATA bytes{static_cast<uint32_t>(raw.size()), raw.data()};
    rc = known ? TI_WritePkcs11VidRandom(ctx, mi->pin, nullptr, &bytes, &random) : -1;
  }
  // Runs on every path, including a failed decryption or token write. The plain key and R are
  // wiped before their blocks are released.
  for (CSSM_DATA* d : {&key.KeyData, &random}) {
    if (d->Data != nullptr) plat::secure_wipe(d->Data, d->Length);
    T_Free(ctx, d->Data);
  }
  return rc;
}

int write_cert(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, const CSSM_DATA* cert) {
  // Starts empty instead of taking the record's id: the certificate write fills it in, and the
  // public key then goes under the same id.
  CSSM_DATA id{0, nullptr};
  int rc = TI_WritePkcs11CertObject(ctx->certMgrCtx, item, mi->pin, mi->userFolder, &id, cert);
  if (rc == T_OK)
    rc = TI_WritePkcs11PublicKeyObject(ctx->certMgrCtx, item, mi->pin, mi->userFolder, &id, cert);
  // Without a new id the record keeps its old one. With one, the record takes it over even if the
  // public key write failed, so the block has an owner on both paths.
  if (id.Data == nullptr) return rc;
  // The record's id becomes the certificate's key identifier; its old
  // block is the record's to free, as every block the record holds.
  T_Free(ctx, mi->tokenObject.data);
  mi->tokenObject = T_MEDIA_BYTES{static_cast<int>(id.Length), id.Data};
  return rc;
}

int write_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int, const CSSM_DATA* data) {
  // Stays the answer for items outside 1 to 4, since pin_code below passes it on unchanged.
  int rc = T_ERR_MEDIA_ITEM;
  if (item == 1 || item == 2) rc = write_key(ctx, mi, item, data);
  if (item == 3 || item == 4) rc = write_cert(ctx, mi, item, data);
  // A token that refuses a call is a failed PKCS#11 operation.
  return pin_code(rc, rc == -1 ? T_ERR_MEDIA_KIND : rc);
}

// A certificate goes with the public key written beside it.
int remove_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int) {
  const CSSM_DATA id = object_of(mi);
  int rc = T_ERR_MEDIA_ITEM;
  if (item == 1 || item == 2)
    rc = TI_DeletePkcs11PrivateKeyObject(ctx, item, mi->pin, mi->userFolder, &id);
  if (item == 3 || item == 4) {
    rc = TI_DeletePkcs11CertObject(ctx, item, mi->pin, mi->userFolder, &id);
    // The public key is looked up by id alone, without the user folder, so with an empty id there
    // is nothing to select it by and the step is skipped.
    if (rc == T_OK && id.Length > 0) rc = TI_DeletePkcs11PublicKeyObject(ctx, item, mi->pin, &id);
  }
  return pin_code(rc, T_ERR_MEDIA_KIND);
}

int token_lister(T_CONTEXT* ctx, T_MEDIA_NODE* medium, T_MEDIA_INFO* mi, int storeClass,
                 T_CERT_NODE** list) {
  return TI_ReadPkcs11CertList(ctx, medium, mi, storeClass, 0, nullptr, list);
}

// Every object handle the session sees.
bool all_objects(const T_TOKEN_STATE& s, std::vector<CK_OBJECT_HANDLE>* out) {
  // An empty template matches every object. The handles are gathered first and the search is
  // closed before the caller reads any value.
  if (s.functions->C_FindObjectsInit(s.session, nullptr, 0) != CKR_OK) return false;
  bool ok = true;
  for (;;) {
    CK_OBJECT_HANDLE object = 0;
    CK_ULONG found = 0;
    if (s.functions->C_FindObjects(s.session, &object, 1, &found) != CKR_OK) {
      ok = false;
      break;
    }
    if (found == 0) break;
    out->push_back(object);
  }
  // The search is ended even after a failed C_FindObjects; left active, it would make the
  // session's next C_FindObjectsInit fail.
  return s.functions->C_FindObjectsFinal(s.session) == CKR_OK && ok;
}

}  // namespace

const T_MEDIA_BACKEND& TI_Pkcs11MediaBackend() {
  static const T_MEDIA_BACKEND backend = {read_item, write_item, remove_item};
  return backend;
}

int TI_ReadPkcs11CertList(T_CONTEXT* ctx, T_MEDIA_NODE* node, T_MEDIA_INFO* mi, int storeClass,
                          int /*usage*/, const char* /*caFilter*/, T_CERT_NODE** list) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  T_TOKEN_STATE& s = TI_TokenState();
  // No token open: the medium cannot be walked, as without a listing.
  if (s.functions == nullptr) return T_ERR_MEDIA_KIND;
  std::vector<CK_OBJECT_HANDLE> objects;
  if (!all_objects(s, &objects)) return -1;
  for (CK_OBJECT_HANDLE object : objects) {
    CSSM_DATA value{0, nullptr};
    // Private keys and other objects whose value cannot be read are passed over, not treated as
    // errors, so one of them does not end the listing.
    if (TI_GetPkcs11Value(ctx, s.functions, &s, object, &value) != 0) continue;
    int rc = T_OK;
    if (value.Length >= kMinCertSize)
      rc = TI_AddTokenCertNode(ctx->certMgrCtx, node, mi, &value, storeClass, list);
    // Freed before rc is looked at, so a failing node builder does not leak the value.
    T_Free(ctx, value.Data);
    if (rc != T_OK) return rc;
  }
  return T_OK;
}

void TI_InstallPkcs11CertLister() { TI_SetTokenCertLister(&token_lister); }
