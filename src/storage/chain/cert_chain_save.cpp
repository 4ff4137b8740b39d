// Storing a chain on the hard disk: CA certificates in the CA store, a root
// in the root store unless it is there already, CRLs under their names.
#include <cstring>
#include <string>

#include "env/result.h"
#include "foundation/text/strings.h"
#include "foundation/x509/cert_text.h"
#include "storage/chain/ca_store_calls.h"
#include "storage/chain/cert_chain_store.h"
#include "storage/chain/chain_support.h"
#include "storage/config/result_codes.h"
#include "storage/media/cert_node.h"
#include "storage/media/media_items.h"
#include "storage/media/media_setup.h"

namespace {

using tk::chain::Buffer;

constexpr int kNoChain = 70013;
constexpr int kFirstEntryOnly = 2;
constexpr int kCrlOnlyFirst = 3;
constexpr int kCrlOnly = 4;
constexpr int kRsa = 7;
constexpr int kLocalRootStore = 1;
constexpr int kRootClass = 0;

bool has_data(const CSSM_DATA* d) { return d != nullptr && d->Data != nullptr && d->Length != 0; }

// Compares byte for byte with the one RSA root that the store returns. A failed lookup counts as
// not kept, so the root is then saved.
bool root_already_kept(T_CONTEXT* ctx, const CSSM_DATA* cert) {
  Buffer kept(ctx);
  if (TI_CaStoreCalls().getRootCert(ctx, kRsa, kLocalRootStore, kept.get()) != 0) return false;
  return kept.view()->Length == cert->Length &&
         std::memcmp(kept.view()->Data, cert->Data, cert->Length) == 0;
}

// A certificate that cannot be read or classed is skipped. Nothing is returned, so an entry's
// result comes from its CRL alone.
void save_cert(T_CONTEXT* ctx, const CSSM_DATA* cert) {
  T_CERT_TEXT_INFO info;
  int storeClass = -1;
  if (T_GetCertTextInfo(ctx, cert, &info) != 0 ||
      T_GetCertStoreClass(ctx->certMgrCtx, &info, &storeClass) != 0)
    return;
  const T_CA_STORE_CALLS& store = TI_CaStoreCalls();
  // Only class 0 goes to the root store; every other class, end-entity certificates included, goes
  // to the CA store.
  if (storeClass != kRootClass)
    store.saveCaCert(ctx, cert);
  else if (!root_already_kept(ctx, cert))
    store.saveRootCert(ctx, cert);
}

int save_crl(T_CONTEXT* ctx, const T_MEDIA_INFO& disk, const T_CERT_CHAIN_NODE& entry) {
  // The name decides where the CRL is stored, so one without a name is passed over and counts as
  // success.
  if (entry.crlName == nullptr) return 0;
  std::string name = entry.crlName;
  T_NormalizeDnSpaces(ctx, name.data());
  // Normalising works in place on the characters and may shorten the text; the string is cut to
  // the new terminator so that no leftover tail gets into the folder name.
  name.resize(std::strlen(name.c_str()));
  // A copy for each CRL, as the folder is set per entry while the disk record is shared by the
  // whole chain.
  T_MEDIA_INFO mi = disk;
  if (!tk::chain::copy_field(mi.userFolder, name)) return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  return T_WriteMediaItem(ctx, &mi, T_ITEM_CRL, T_CLASS_CA, entry.crl);
}

int save_entry(T_CONTEXT* ctx, const T_MEDIA_INFO& disk, const T_CERT_CHAIN_NODE& entry, int mode,
               int crlFlag) {
  if (mode != kCrlOnly && has_data(entry.cert)) save_cert(ctx, entry.cert);
  if (crlFlag != 0 && has_data(entry.crl)) return save_crl(ctx, disk, entry);
  return 0;
}

}  // namespace

int T_SaveCertChain(T_CONTEXT* ctx, const T_CERT_CHAIN_NODE* chain, int mode, int crlFlag) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (chain == nullptr) return TI_SetResult(ctx, kNoChain);
  T_MEDIA_INFO disk{};
  // The first entry's name picks the folder layout for the CRLs of the whole chain.
  const bool gpki = tk::chain::is_gpki_dn(ctx, chain->certName);
  disk.gpkiFlag = gpki ? 1 : 0;
  disk.folderScheme = gpki ? T_SCHEME_GPKI : T_SCHEME_TOOLKIT;
  int rc = T_SetHardDiskMedia(ctx->certMgrCtx, &disk);
  if (rc != 0) return rc;
  // Mode 3 is turned into mode 4 for the first entry only. The loop below passes 3 on unchanged,
  // which save_entry does not treat as CRL-only, so the later certificates are stored.
  rc = save_entry(ctx, disk, *chain, mode == kCrlOnlyFirst ? kCrlOnly : mode, crlFlag);
  if (mode == kFirstEntryOnly) return TI_SetResult(ctx, rc);
  // Every entry is stored even when an earlier one was not; the first
  // failure is the result.
  for (const T_CERT_CHAIN_NODE* e = chain->next; e != nullptr; e = e->next) {
    const int entryRc = save_entry(ctx, disk, *e, mode, crlFlag);
    if (rc == 0) rc = entryRc;
  }
  return TI_SetResult(ctx, rc);
}
