// The issued set, the CA certificates and the key history on media, and
// the current set of an update.
#include "services/cmp/cmp_store.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/text/dn_utils.h"
#include "foundation/text/hex.h"
#include "foundation/x509/cert_text.h"
#include "foundation/x509/dn_text.h"
#include "foundation/x509/wtls.h"
#include "foundation/text/ldap_url.h"
#include "plat/secure.h"
#include "services/cmp/cmp_internal.h"
#include "services/cms/session_key.h"
#include "services/ldap/ldap_client.h"
#include "storage/config/path_macro.h"
#include "storage/keys/media_keys.h"
#include "storage/keys/pbe_private_key.h"
#include "storage/media/media_items.h"
#include "storage/media/media_setup.h"
#include "storage/media/set_change.h"

namespace tk::cmp {

namespace {

// Puts an issued certificate set on the user's medium, reads it back for an update, deletes it,
// and files CA certificates on the hard disk. Saving works on a private copy of the media record:
// save_all expands the root path, save_user_set stages certificates and keys in one change and
// commits it, and after_user_set and save_history then write what follows from that set. Loading
// runs through load_set, and T_FreeUserCertAndKeys releases a partial result when it fails. The
// steps share the media record's fileName and the key kind set on the context, so their order
// matters.
constexpr int kErrInput = 70001;
constexpr int kErrNoKey = 70004;
constexpr int kErrNoCert = 70006;
constexpr int kErrCertWrite = 70007;
constexpr int kErrCaWrite = 70008;
constexpr int kErrListDecode = 60002;
constexpr const char* kWtlsUrlFile = "signCert.url";
constexpr const char* kHistoryFolder = "KeyRecovery";
// Directory fetches of a WTLS CA's certificates: the user's WTLS
// certificate (kind 3) and the CA's certificate (kind 4), signing usage,
// anonymous binds with and without ";binary".
constexpr int kDirWtlsCert = 3;
constexpr int kDirCaCert = 4;
constexpr int kDirSignUsage = 2;
constexpr int kDirAnonymousBoth = 3;
constexpr int kErrLdapUrl = 70014;  // the URL does not parse

// A copy of the media record that is wiped when it goes (it holds the
// password).
struct MediaCopy {
  T_MEDIA_INFO mi{};
  explicit MediaCopy(const T_MEDIA_INFO& from) : mi(from) {}
  MediaCopy() = default;
  // The wipe sits in the destructor so that every early return in save_all, save_history and
  // save_ca_list clears the password too.
  ~MediaCopy() { plat::secure_wipe(&mi, sizeof mi); }
  MediaCopy(const MediaCopy&) = delete;
  MediaCopy& operator=(const MediaCopy&) = delete;
};

bool present(const CSSM_DATA& d) { return !empty(d); }

// The media layer's own code is dropped here and the caller's failure code is returned in its
// place, so save_history reports one code for every item it cannot write.
int write_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, const CSSM_DATA& data, int failure) {
  return T_WriteMediaItem(ctx, mi, item, T_CLASS_OWN, &data) == T_OK ? T_OK : failure;
}

int stage_item(media::SetChange& change, int item, const CSSM_DATA& data, int failure) {
  return change.write(item, &data) == T_OK ? T_OK : failure;
}

// Stages a private key in its protected form, which TI_ProtectPrivateKey builds from the clear
// key. The protected block is wiped right after the write, on success and on failure, so the
// change must not keep a pointer to it. A failed protection and a refused write both come back as
// T_ERR_KEY_STORE.
int stage_key(T_CONTEXT* ctx, media::SetChange& change, T_MEDIA_INFO* mi, int item,
              const CSSM_DATA& key) {
  CSSM_DATA stored{};
  int rc = TI_ProtectPrivateKey(ctx, mi, &key, &stored);
  if (rc == T_OK) rc = change.write(item, &stored);
  wipe_block(ctx, &stored);
  return rc == T_OK ? T_OK : T_ERR_KEY_STORE;
}

// Sets on the context the kind of the key that is protected next, so it has to run before the
// matching stage_key. An algorithm of 0 or less, or empty parameters, sets nothing and leaves the
// earlier value in force.
void set_key_kind(T_CONTEXT* ctx, int alg, int curve, const CSSM_DATA& params) {
  if (alg > 0) T_SetPrivateKeyAlgorithm(ctx, alg, curve);
  if (present(params)) T_SetCMSKeyParams(ctx, &params);
}

int stage_sign_set(T_CONTEXT* ctx, media::SetChange& change, T_MEDIA_INFO* mi,
                   const T_CMP_RESULT& r) {
  if (ctx->certMgrCtx->caServer.isWtlsCert != 0) {
    // With a WTLS CA the signing certificate item goes under a file name of its own. The name is
    // cleared straight after the write, before the result is looked at, because the public key and
    // the private key that follow use the same media record and belong under their items' own
    // names.
    copy_text(mi->fileName, kWtlsUrlFile);
    const int rc = stage_item(change, T_ITEM_SIGN_CERT, r.signCert, kErrCertWrite);
    mi->fileName[0] = '\0';
    if (rc != T_OK) return rc;
    // The public key is optional and uses the signing certificate item a second time, now without
    // the special file name, so the two writes do not land on one file.
    if (present(r.signPublicKey))
      if (const int e = stage_item(change, T_ITEM_SIGN_CERT, r.signPublicKey, kErrCertWrite);
          e != T_OK)
        return e;
  } else if (const int rc = stage_item(change, T_ITEM_SIGN_CERT, r.signCert, kErrCertWrite);
             rc != T_OK) {
    return rc;
  }
  return stage_key(ctx, change, mi, T_ITEM_SIGN_KEY, r.signPrivateKey);
}

// Both halves of the key-management set are optional: a result without them returns T_OK and
// stages nothing, and a certificate without a key is staged alone.
int stage_km_set(T_CONTEXT* ctx, media::SetChange& change, T_MEDIA_INFO* mi,
                 const T_CMP_RESULT& r) {
  if (present(r.kmCert))
    if (const int rc = stage_item(change, T_ITEM_KM_CERT, r.kmCert, kErrCertWrite); rc != T_OK)
      return rc;
  if (present(r.kmPrivateKey)) return stage_key(ctx, change, mi, T_ITEM_KM_KEY, r.kmPrivateKey);
  return T_OK;
}

bool gpki_type(const T_CERTMGR_CONTEXT* cm) {
  return strcasecmp(cm->config.COMMON_PKITYPE, "GPKI") == 0;
}

// The CA bundle is staged only when the PKI type is not GPKI, the result carries one, and the
// medium is of kind 1 or 2. In the other cases it is passed over with T_OK, so its absence does
// not stop the save.
int stage_ca_certs(T_CONTEXT* ctx, media::SetChange& change, const T_MEDIA_INFO& mi,
                   const T_CMP_RESULT& r) {
  if (gpki_type(ctx->certMgrCtx) || !present(r.caCerts)) return T_OK;
  if (mi.mediaKind != 1 && mi.mediaKind != 2) return T_OK;
  return stage_item(change, T_ITEM_CA_CERTS, r.caCerts, kErrCaWrite);
}

// The issued set replaces what the medium held (an update's old set) in
// one change: certificates, keys and the CA bundle together, or nothing.
int save_user_set(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int signAlg, int signCurve, int kmAlg,
                  int kmCurve, const T_CMP_RESULT& r) {
  media::SetChange change(ctx, mi, T_CLASS_OWN);
  // A change that could not be opened is reported as a certificate failure, the same code the
  // default branch below gives.
  if (change.status() != T_OK) return kErrCertWrite;
  // The signing kind is set before the signing key is staged, and the key-management kind only
  // after that. Swapping these steps would protect one key under the other's algorithm. When kmAlg
  // is 0 the signing algorithm set here also stays in force for the key-management key.
  set_key_kind(ctx, signAlg, signCurve, r.signParams);
  if (const int e = stage_sign_set(ctx, change, mi, r); e != T_OK) return e;
  set_key_kind(ctx, kmAlg, kmCurve, r.kmParams);
  if (const int e = stage_km_set(ctx, change, mi, r); e != T_OK) return e;
  if (const int e = stage_ca_certs(ctx, change, *mi, r); e != T_OK) return e;
  if (change.commit() == T_OK) return T_OK;
  // Reported as the writes one by one would report the item that failed.
  switch (change.failed_item()) {
    case T_ITEM_SIGN_KEY:
    case T_ITEM_KM_KEY:
      return T_ERR_KEY_STORE;
    case T_ITEM_CA_CERTS:
      return kErrCaWrite;
    default:
      return kErrCertWrite;
  }
}

// What comes once the set is in place: the key-hash files (their failure
// changes nothing) and the CA store (a store that cannot take a
// certificate does not undo the set).
void after_user_set(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int writeHash, const T_CMP_RESULT& r) {
  // T_SaveCaPubs records its own result in the context. The last error is put back at the end, so
  // a failure in this optional work does not show up as the outcome of a save that succeeded.
  const int saved = ctx->lastError;
  if (writeHash != 0) {
    if (present(r.signPrivateKey))
      T_WriteKeyHash(ctx, mi, T_ITEM_SIGN_KEY, T_CLASS_OWN, &r.signPrivateKey);
    if (present(r.kmPrivateKey)) T_WriteKeyHash(ctx, mi, T_ITEM_KM_KEY, T_CLASS_OWN, &r.kmPrivateKey);
  }
  const T_CERTMGR_CONTEXT* cm = ctx->certMgrCtx;
  // The bundle goes to the CA store only outside the GPKI and when the context has caInfo. The
  // issued signing certificate is passed along so that T_SaveCaPubs can leave the user's own
  // certificate out.
  if (!gpki_type(cm) && present(r.caCerts) && cm->caInfo != nullptr)
    T_SaveCaPubs(ctx, &r.caCerts, &r.signCert, 1, 0);
  ctx->lastError = saved;
}

// Writes recovered key-management keys and certificates under the hard disk's root, whatever
// medium the user's set went to. Only the folder and the password come from the user's record. It
// stops at the first failure, and files written before that stay, as does the user set committed
// earlier.
int save_history(T_CONTEXT* ctx, const T_MEDIA_INFO& user, const T_CMP_RESULT& r) {
  MediaCopy h;
  if (const int rc = T_SetHardDiskMedia(ctx->certMgrCtx, &h.mi); rc != T_OK) return rc;
  const std::size_t used = strnlen(h.mi.rootPath, sizeof h.mi.rootPath);
  // snprintf returns the length it wanted without the terminator, so a result equal to the room
  // left already means a cut path. The backslash and folder name take 12 characters: with 12 bytes
  // left the test 12 >= 12 refuses, with 13 it passes.
  if (std::snprintf(h.mi.rootPath + used, sizeof h.mi.rootPath - used, "\\%s", kHistoryFolder) >=
      static_cast<int>(sizeof h.mi.rootPath - used))
    return kErrInput;
  std::memcpy(h.mi.userFolder, user.userFolder, sizeof h.mi.userFolder);
  std::memcpy(h.mi.password, user.password, sizeof h.mi.password);
  // The count comes from the result and is capped, so the loop cannot run past the history arrays.
  const int count = std::min(r.history.count, static_cast<int>(T_CMP_HISTORY_MAX));
  for (int i = 0; i < count; ++i) {
    // The index is part of both names, which keeps a key and its certificate paired. Empty entries
    // are skipped without renumbering: if entry 0 has no key, the files are oldKmCert0.der,
    // oldKmPri1.key and oldKmCert1.der.
    std::snprintf(h.mi.fileName, sizeof h.mi.fileName, "%s%d.key", "oldKmPri", i);
    if (present(r.history.keys[i]) &&
        T_SavePrivateKey(ctx, &h.mi, T_ITEM_KM_KEY, T_CLASS_OWN, &r.history.keys[i]) != T_OK)
      return T_ERR_KEY_STORE;
    std::snprintf(h.mi.fileName, sizeof h.mi.fileName, "%s%d.der", "oldKmCert", i);
    if (present(r.history.certs[i]) &&
        write_item(ctx, &h.mi, T_ITEM_KM_CERT, r.history.certs[i], T_ERR_KEY_STORE) != T_OK)
      return T_ERR_KEY_STORE;
  }
  return T_OK;
}

int save_all(T_CONTEXT* ctx, const T_MEDIA_INFO& media, int signAlg, int signCurve, int kmAlg,
             int kmCurve, int writeHash, const T_CMP_RESULT& r) {
  // The caller's record is const and stays untouched; the expanded path and the temporary file
  // names go into this copy.
  MediaCopy copy(media);
  char* expanded = nullptr;
  const int rc = T_ExpandPathMacro(ctx->certMgrCtx, copy.mi.rootPath, 0, 0, &expanded);
  if (rc != T_OK || expanded == nullptr) {
    T_Free(ctx, expanded);
    return rc != T_OK ? rc : kErrInput;
  }
  // The strict comparison leaves a byte for the terminator. copy_text would cut a longer path
  // without a word, and the set would then go to a different folder, so such a path is refused
  // with kErrInput.
  const bool fits = std::strlen(expanded) < sizeof copy.mi.rootPath;
  if (fits) copy_text(copy.mi.rootPath, expanded);
  T_Free(ctx, expanded);
  if (!fits) return kErrInput;
  // History and CA store come only after the set is committed. A failure in save_history is still
  // returned, although the user set is by then on the medium.
  if (const int e = save_user_set(ctx, &copy.mi, signAlg, signCurve, kmAlg, kmCurve, r); e != T_OK)
    return e;
  after_user_set(ctx, &copy.mi, writeHash, r);
  return r.history.count > 0 ? save_history(ctx, copy.mi, r) : T_OK;
}

// Gives an empty string when the name cannot be turned into text, so callers have to treat empty
// as "unknown" and not as a name that can match.
std::string dn_text(T_CONTEXT* ctx, const asn1::Name& name) {
  char* text = nullptr;
  std::string out;
  if (T_NameToDNText(ctx, &name, &text) == T_OK && text != nullptr) out = text;
  T_Free(ctx, text);
  return out;
}

// The CA store's file name of a certificate: "<key id>_<decimal serial>.der",
// else "<cn>.der", else the item's own name.
void ca_file_name(T_CONTEXT* ctx, const T_CERT_TEXT_INFO& info, char* out, std::size_t size) {
  // Clearing first matters because save_ca_list reuses one record for the whole list; otherwise a
  // certificate without a usable name would inherit the one before it.
  out[0] = '\0';
  // A key id settles the form of the name: with key id "ab12" and hex serial "1F" the file is
  // "ab12_31.der". If the serial does not convert, the name stays empty and the cn is not tried.
  if (info.subjectKeyId[0] != '\0') {
    char* serial = nullptr;
    if (T_HexSerialToDecimal(ctx, info.serialNumber, &serial) == T_OK && serial != nullptr)
      std::snprintf(out, size, "%s_%s.der", info.subjectKeyId, serial);
    T_Free(ctx, serial);
    return;
  }
  char* cn = nullptr;
  if (T_GetCNFromDN(ctx, info.subject, &cn) == T_OK && cn != nullptr)
    std::snprintf(out, size, "%s.der", cn);
  T_Free(ctx, cn);
}

// Files each CA certificate in a folder named after its subject. The three kinds of trouble
// differ: a member that does not encode is skipped, one whose texts cannot be read ends the run,
// and a failed write is remembered while the loop goes on. If the second and the fourth write
// fail, the code of the second is returned.
int save_ca_list(T_CONTEXT* ctx, const asn1::SequenceOf<asn1::Certificate>& list,
                 const std::string& userSubject) {
  MediaCopy hd;
  if (const int rc = T_SetHardDiskMedia(ctx->certMgrCtx, &hd.mi); rc != T_OK) return rc;
  int first_failure = T_OK;
  for (const asn1::Certificate& cert : list) {
    Bytes der;
    if (!asn1::encode(cert, der, true)) continue;
    const CSSM_DATA data = borrow(der);
    auto info = std::make_unique<T_CERT_TEXT_INFO>();
    if (const int rc = T_GetCertTextInfo(ctx, &data, info.get()); rc != T_OK) return rc;
    // Both tests compare printed texts: a subject equal to the user's marks the user's own
    // certificate, a subject equal to the issuer marks a root. Neither is stored.
    if (userSubject == info->subject || std::strcmp(info->subject, info->issuer) == 0) continue;
    copy_text(hd.mi.userFolder, info->subject);
    ca_file_name(ctx, *info, hd.mi.fileName, sizeof hd.mi.fileName);
    const int rc = T_WriteMediaItem(ctx, &hd.mi, T_ITEM_SIGN_CERT, T_CLASS_CA, &data);
    if (rc != T_OK && first_failure == T_OK) first_failure = rc;
  }
  return first_failure;
}

std::unique_ptr<asn1::SequenceOf<asn1::Certificate>> decode_list(const CSSM_DATA& list) {
  return asn1::decode<asn1::SequenceOf<asn1::Certificate>>(view(list), "CaPubs");
}

// Copies a text into a block of the context's allocator, always with a terminator. An empty text
// still takes one byte, so a null return means only that memory ran out.
char* text_block(T_CONTEXT* ctx, std::string_view text) {
  auto* p = static_cast<char*>(T_Alloc(ctx, 1, static_cast<uint32_t>(text.size() + 1)));
  if (p != nullptr) copy_text(p, text.size() + 1, text);
  return p;
}

int read_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, CSSM_DATA* out) {
  return T_ReadMediaItem(ctx, mi, item, T_CLASS_OWN, out);
}

// A WTLS CA keeps the directory URL of the user's certificate. An LDAP URL
// gives the WTLS certificate itself (it takes the URL's place) and, when a
// session is given, the issuing CA's certificate from the same directory
// (for checking the CA's replies). Any other URL stays as it is, without
// texts.
int load_wtls_cert(T_CONTEXT* ctx, T_CMP_USER_CERTS* set, T_CMP_SESSION* session,
                   T_CERT_TEXT_INFO* info) {
  // The stored URL need not end in a null byte, so the block's length bounds the scan. The text
  // has to be copied here, because signCert is released further down while the URL is still needed
  // to find the CA's certificate.
  const std::string url(reinterpret_cast<const char*>(set->signCert.Data),
                        strnlen(reinterpret_cast<const char*>(set->signCert.Data),
                                set->signCert.Length));
  if (url.find("ldap") == std::string::npos) return T_OK;
  CSSM_DATA cert{};
  if (const int rc = T_GetCertFromLdapUrl(ctx, url.c_str(), kDirWtlsCert, kDirSignUsage, &cert);
      rc != T_OK) {
    wipe_block(ctx, &cert);
    return rc;
  }
  // The URL is given up only after the fetch has succeeded; from here on the set owns the fetched
  // block, and a later failure leaves it to T_FreeUserCertAndKeys.
  wipe_block(ctx, &set->signCert);
  set->signCert = cert;
  if (const int rc = T_GetWTLSCertTextInfo(ctx, &set->signCert, info); rc != T_OK) return rc;
  // The issuer is rewritten in DN form because the directory lookup below and issuerDn in load_set
  // both take it from info. If the conversion fails, the WTLS form stays.
  char* issuer = nullptr;
  if (T_ConvertWTLSNameToDN(ctx, info->issuer, &issuer) == T_OK && issuer != nullptr)
    copy_text(info->issuer, issuer);
  T_Free(ctx, issuer);
  if (session == nullptr) return T_OK;
  char* host = nullptr;
  char* path = nullptr;
  int port = 0;
  int rc = T_ParseLdapUrl(ctx, url.c_str(), &host, &port, &path) == T_OK && host != nullptr
               ? T_OK
               : kErrLdapUrl;
  CSSM_DATA ca{};
  if (rc == T_OK)
    rc = T_GetCertFromDirectory(ctx, host, port, info->issuer, kDirCaCert, kDirSignUsage,
                                kDirAnonymousBoth, nullptr, nullptr, 0, &ca);
  T_Free(ctx, host);
  T_Free(ctx, path);
  // The session gets its own copy, so the fetched block is freed on both paths. An earlier
  // caEncCert is wiped by set_block.
  if (rc == T_OK && !set_block(ctx, &session->caEncCert, view(ca))) rc = T_ERR_MEMORY;
  T_Free(ctx, ca.Data);
  return rc;
}

// Fills the set in a fixed order: signing certificate and its texts, key-management certificate,
// signing key, key-management key, then names and serials. The signing half is required and the
// key-management half is optional. An error returns at once with the set half filled, and
// T_LoadUserCertAndKeys does the cleaning up.
int load_set(T_CONTEXT* ctx, T_MEDIA_INFO* mi, T_CMP_USER_CERTS* set, T_CMP_SESSION* session) {
  const bool wtls = ctx->certMgrCtx->caServer.isWtlsCert != 0;
  // The special name applies to this one read; it is cleared at once so that the later reads find
  // their items under their own names.
  if (wtls) copy_text(mi->fileName, kWtlsUrlFile);
  const int read = read_item(ctx, mi, T_ITEM_SIGN_CERT, &set->signCert);
  if (wtls) mi->fileName[0] = '\0';
  if (read != T_OK || !present(set->signCert)) return kErrNoCert;
  auto info = std::make_unique<T_CERT_TEXT_INFO>();
  const int texts = wtls ? load_wtls_cert(ctx, set, session, info.get())
                         : T_GetCertTextInfo(ctx, &set->signCert, info.get());
  if (texts != T_OK) return texts;
  // A missing key-management certificate is no error; the wipe makes sure the field is empty,
  // which is what the serial step at the end tests.
  if (read_item(ctx, mi, T_ITEM_KM_CERT, &set->kmCert) != T_OK) wipe_block(ctx, &set->kmCert);
  // Reading the stored key first tells two failures apart: an item that cannot be read gives
  // kErrNoKey, while a key that is there but does not load gives the code of T_LoadPrivateKey.
  CSSM_DATA probe{};
  const int key_read = read_item(ctx, mi, T_ITEM_SIGN_KEY, &probe);
  wipe_block(ctx, &probe);
  if (key_read != T_OK) return kErrNoKey;
  if (const int rc = T_LoadPrivateKey(ctx, mi, T_ITEM_SIGN_KEY, T_CLASS_OWN, &set->signKey);
      rc != T_OK)
    return rc;
  // The set takes a copy of the random value, so freeing the set does not touch the block the
  // media record points to.
  if (mi->vidRandom.data != nullptr && mi->vidRandom.length > 0 &&
      !set_block(ctx, &set->vidRandom,
                 {mi->vidRandom.data, static_cast<std::size_t>(mi->vidRandom.length)}))
    return T_ERR_MEMORY;
  // The same probe serves the optional key: when the item is missing or empty the key is left out,
  // but a stored key that fails to load fails the whole call.
  if (read_item(ctx, mi, T_ITEM_KM_KEY, &probe) == T_OK && present(probe))
    if (const int rc = T_LoadPrivateKey(ctx, mi, T_ITEM_KM_KEY, T_CLASS_OWN, &set->kmKey);
        rc != T_OK) {
      wipe_block(ctx, &probe);
      return rc;
    }
  wipe_block(ctx, &probe);
  // Both names are copied before info is filled again with the key-management certificate's texts
  // below; in the other order they could come from the wrong certificate.
  copy_text(set->subjectDn, info->subject);
  copy_text(set->issuerDn, info->issuer);
  // A WTLS certificate's serial is no identifier the CA takes.
  if (wtls) return T_OK;
  set->signSerial = text_block(ctx, info->serialNumber);
  if (set->signSerial == nullptr) return T_ERR_MEMORY;
  set->signSerialLength = static_cast<uint16_t>(std::strlen(set->signSerial));
  // Unreadable texts of the key-management certificate do not fail the load; the set then simply
  // has no serial for it.
  if (present(set->kmCert) && T_GetCertTextInfo(ctx, &set->kmCert, info.get()) == T_OK) {
    set->kmSerial = text_block(ctx, info->serialNumber);
    if (set->kmSerial == nullptr) return T_ERR_MEMORY;
    set->kmSerialLength = static_cast<uint16_t>(std::strlen(set->kmSerial));
  }
  return T_OK;
}

}  // namespace

}  // namespace tk::cmp

using namespace tk::cmp;

int T_SaveIssuedCertAndKeys(T_CONTEXT* ctx, const T_MEDIA_INFO* media, int signAlg, int signCurve,
                            int kmAlg, int kmCurve, int writeHash, const T_CMP_RESULT* result) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr)
    return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  // Only the signing certificate and its private key are demanded; every other part of the result
  // may be empty and is then passed over by the steps that would store it.
  if (media == nullptr || result == nullptr || empty(result->signCert) ||
      empty(result->signPrivateKey))
    return TI_SetResult(ctx, kErrInput);
  return TI_SetResult(ctx, TI_Guarded([&] {
                        return save_all(ctx, *media, signAlg, signCurve, kmAlg, kmCurve, writeHash,
                                        *result);
                      }));
}

int T_SaveCaPubs(T_CONTEXT* ctx, const CSSM_DATA* caList, const CSSM_DATA* userCert, int, int) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr)
    return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (caList == nullptr || empty(*caList) || userCert == nullptr || empty(*userCert))
    return TI_SetResult(ctx, kErrInput);
  return TI_SetResult(ctx, TI_Guarded([&] {
                        // The user's subject is read first, since save_ca_list needs it to
                        // recognise the user's own certificate. A user certificate whose texts
                        // cannot be read therefore ends the call before the list is decoded.
                        auto user = std::make_unique<T_CERT_TEXT_INFO>();
                        if (const int rc = T_GetCertTextInfo(ctx, userCert, user.get()); rc != T_OK)
                          return rc;
                        const auto list = decode_list(*caList);
                        if (!list) return kErrListDecode;
                        return save_ca_list(ctx, *list, user->subject);
                      }));
}

int T_GetRootCertFromCaPubs(T_CONTEXT* ctx, const CSSM_DATA* caList, CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_NOT_INITIALISED;
  if (caList == nullptr || empty(*caList) || out == nullptr) return TI_SetResult(ctx, kErrInput);
  return TI_SetResult(ctx, TI_Guarded([&] {
                        const auto list = decode_list(*caList);
                        if (!list) return kErrListDecode;
                        for (const asn1::Certificate& cert : *list) {
                          const std::string subject = dn_text(ctx, cert.tbsCertificate.subject);
                          // An empty subject is skipped because dn_text also gives an empty text
                          // on failure: two failed conversions would otherwise compare equal and
                          // pass for a self-signed certificate.
                          if (subject.empty() ||
                              subject != dn_text(ctx, cert.tbsCertificate.issuer))
                            continue;
                          Bytes der;
                          if (!asn1::encode(cert, der, true)) continue;
                          // The first match ends the search: from a list of an intermediate, root
                          // A and root B, the caller gets A. The block in out belongs to the
                          // caller, and out must hold an empty or owned block on entry, as
                          // set_block releases it.
                          return set_block(ctx, out, der) ? T_OK : T_ERR_MEMORY;
                        }
                        return -1;
                      }));
}

int T_LoadUserCertAndKeys(T_CONTEXT* ctx, T_MEDIA_INFO* media, T_CMP_USER_CERTS* set,
                          T_CMP_SESSION* session) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr)
    return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (media == nullptr || set == nullptr) return TI_SetResult(ctx, kErrInput);
  const int rc = TI_Guarded([&] { return load_set(ctx, media, set, session); });
  // After a failure the set is emptied, so the caller has nothing to release. This also means the
  // set must come in zeroed or holding owned blocks, because whatever pointers it has are freed.
  if (rc != T_OK) T_FreeUserCertAndKeys(ctx, set);
  return TI_SetResult(ctx, rc);
}

// Pointers and lengths are reset after the release, so the set can be filled again. The subject
// and issuer texts are left as they are.
void T_FreeUserCertAndKeys(T_CONTEXT* ctx, T_CMP_USER_CERTS* set) {
  if (set == nullptr) return;
  for (CSSM_DATA* d : {&set->signKey, &set->signCert, &set->kmKey, &set->kmCert, &set->vidRandom})
    wipe_block(ctx, d);
  T_Free(ctx, set->signSerial);
  T_Free(ctx, set->kmSerial);
  set->signSerial = nullptr;
  set->kmSerial = nullptr;
  set->signSerialLength = 0;
  set->kmSerialLength = 0;
}

// The set leaves its medium in one change: a removal the medium refuses
// leaves every item, and the keys are shredded only once all have gone.
int T_DeleteUserCert(T_CONTEXT* ctx, T_MEDIA_INFO* media) {
  if (media == nullptr) return TI_SetResult(ctx, kErrInput);
  tk::media::SetChange change(ctx, media, T_CLASS_OWN);
  int rc = change.status();
  // Items the set lacks are passed over.
  const auto remove_present = [&](int item) {
    CSSM_DATA probe{};
    // Presence is found by reading the item in full. The item may be a key, so the bytes are wiped
    // before anything else is done.
    const bool there = change.read(item, &probe) == T_OK;
    wipe_block(ctx, &probe);
    if (there) rc = change.remove(item);
  };
  // Relies on the item codes running without a gap from the signing key to the CA certificates.
  // The lambda writes rc, so the first refused removal ends the loop and the commit below is not
  // reached.
  for (int item = T_ITEM_SIGN_KEY; rc == T_OK && item <= T_ITEM_CA_CERTS; ++item)
    remove_present(item);
  // The WTLS file uses the signing certificate's item code under another name, so the loop above
  // does not cover it and it needs a removal of its own.
  if (rc == T_OK && ctx->certMgrCtx->caServer.isWtlsCert != 0) {
    copy_text(media->fileName, kWtlsUrlFile);
    remove_present(T_ITEM_SIGN_CERT);
    media->fileName[0] = '\0';
  }
  if (rc == T_OK) rc = change.commit();
  return TI_SetResult(ctx, rc);
}
