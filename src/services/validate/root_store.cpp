// The root-CA and CA stores of the hard disk: listings, look-ups by key
// algorithm and by DN, and the removal of stored roots.
#include <cstring>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/strings.h"
#include "foundation/x509/algorithm.h"
#include "services/cmp/cmp_store.h"
#include "services/validate/cert_signature.h"
#include "services/validate/decoded_chain.h"
#include "services/validate/root_trust.h"
#include "services/validate/root_trust_internal.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/config/text_copy.h"
#include "storage/media/cert_list.h"
#include "storage/media/media_items.h"

namespace {

constexpr int kErrInput = 70001;

}  // namespace

namespace tk::roots {

namespace {

constexpr int kHardDiskSubKind = 14;
constexpr int kSigningUsage = 3;

}  // namespace

// Frees what the block still owns, so a search can leave a candidate at any point without cleaning
// up; after move_to the pointer is null.
Block::~Block() { T_Free(ctx, data.Data); }

// Passes ownership to the caller. Bytes that out already pointed to are overwritten, not freed.
void Block::move_to(CSSM_DATA* out) {
  *out = data;
  // Without this reset the destructor would free the bytes the caller has just received.
  data = CSSM_DATA{};
}

// Finds the hard disk's node and reads the certificates of one store class from it. Without such a
// node the list is never read, so callers ask ok() before they use the nodes.
HardDiskListing::HardDiskListing(T_CONTEXT* ctx, int storeClass) : ctx_(ctx) {
  T_MEDIA_NODE* disk =
      T_FindMediaNode(ctx, nullptr, T_MEDIA_FILE, kHardDiskSubKind, 3, T_GetMediaList(ctx));
  if (disk == nullptr) return;
  ok_ =
      T_ReadCertListFromMedia(ctx, storeClass, kSigningUsage, 0, nullptr, disk, 1, &list_) == T_OK;
}

HardDiskListing::~HardDiskListing() {
  // The list is released through the certificate-manager context, which must therefore outlive the
  // listing. Nodes taken from the listing are invalid from here on.
  if (list_ != nullptr) T_FreeCertList(ctx_->certMgrCtx, list_);
}

// Turns a listing node back into a media record, so that the same file can be read or deleted
// later. Path category 1 makes the record use the node's own folder as its root path.
T_MEDIA_INFO node_record(const T_CERT_NODE& node) {
  T_MEDIA_INFO rec{};
  rec.mediaKind = node.medium != nullptr ? static_cast<uint16_t>(node.medium->kind) : T_MEDIA_FILE;
  rec.pathCategory = 1;
  // Texts that do not fit leave the field empty: the read then fails and
  // the node is passed over, never a cut name.
  if (node.folder != nullptr) TI_CopyIntoField(rec.rootPath, sizeof rec.rootPath, node.folder);
  if (node.fileName != nullptr) TI_CopyIntoField(rec.fileName, sizeof rec.fileName, node.fileName);
  if (node.subjectDn != nullptr)
    TI_CopyIntoField(rec.userFolder, sizeof rec.userFolder, node.subjectDn);
  return rec;
}

int read_node_cert(T_CONTEXT* ctx, const T_CERT_NODE& node, Block& block) {
  T_MEDIA_INFO rec = node_record(node);
  return T_ReadMediaItem(ctx, &rec, T_ITEM_SIGN_CERT, T_CLASS_ROOT, &block.data);
}

// Gives -1 when the algorithm cannot be determined. Callers must keep that value from matching a
// requested algorithm.
int key_algorithm_of(T_CONTEXT* ctx, const CSSM_DATA& cert) {
  int code = -1;
  int curve = 0;
  if (T_GetCertKeyAlgorithm(ctx, &cert, 1, &code, &curve, nullptr) != T_OK) return -1;
  return code;
}

bool is_trust_anchor(T_CONTEXT* ctx, const CSSM_DATA& cert) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return false;
  const std::optional<asn1::Certificate> c = TI_DecodeCertData(ctx, &cert);
  // The order matters: the certificate is dereferenced only once it has decoded. It is passed both
  // as subject and as issuer, so its signature has to verify under its own key.
  return c && TI_IsSelfIssued(ctx->verifyCtx, *c) &&
         TI_VerifyCertSignature(ctx->verifyCtx, &*c, &*c) == 1;
}

// Calls visit for each node that has a subject DN and a readable certificate, until visit returns
// true. Visitors may therefore use subjectDn without a null check. The block lives for one turn
// only, so a visitor that wants to keep the bytes must move them out.
void each_readable(T_CONTEXT* ctx, const T_CERT_NODE* list,
                   const std::function<bool(const T_CERT_NODE&, Block&)>& visit) {
  for (const T_CERT_NODE* n = list; n != nullptr; n = n->next) {
    if (n->subjectDn == nullptr) continue;
    Block block(ctx);
    if (read_node_cert(ctx, *n, block) != T_OK) continue;
    if (visit(*n, block)) return;
  }
}

namespace {

// The first stored root with the key algorithm (and the subject DN, when
// one is given), removed through its own record.
void delete_first_root(T_CONTEXT* ctx, const char* dn, int keyAlg) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr) return;
  const HardDiskListing roots(ctx, T_CLASS_ROOT);
  if (!roots.ok()) return;
  each_readable(ctx, roots.nodes(), [&](const T_CERT_NODE& node, Block& block) {
    // The comparison here is exact, unlike in TI_FindCaCertByDn: a DN that differs only in case
    // deletes nothing.
    if (dn != nullptr && std::strcmp(node.subjectDn, dn) != 0) return false;
    const int alg = key_algorithm_of(ctx, block.data);
    // keyAlg has not been range-checked on this path; without the test for a negative value, a
    // request for -1 would match a certificate of unknown algorithm.
    if (alg < 0 || alg != keyAlg) return false;
    T_MEDIA_INFO rec = node_record(node);
    T_DeleteUserCert(ctx, &rec);
    // Ends the walk after one deletion attempt, so of two stored roots with the same algorithm the
    // second stays until another call.
    return true;
  });
}

}  // namespace

}  // namespace tk::roots

using tk::roots::Block;

int TI_FindRootCertByKeyAlg(T_CERTMGR_CONTEXT* cm, int keyAlg, const T_CERT_NODE* list,
                            CSSM_DATA* out) {
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_NOT_INITIALISED;
  T_CONTEXT* ctx = cm->owner;
  // Refusing a negative keyAlg also keeps the -1 of key_algorithm_of from counting as a match
  // below.
  if (list == nullptr || keyAlg < 0 || out == nullptr) return kErrInput;
  return TI_Guarded([&] {
    int rc = -1;
    tk::roots::each_readable(ctx, list, [&](const T_CERT_NODE&, Block& block) {
      if (tk::roots::key_algorithm_of(ctx, block.data) != keyAlg) return false;
      // A certificate with the right algorithm that is no trust anchor does not end the search; a
      // later node can still be found.
      if (!tk::roots::is_trust_anchor(ctx, block.data)) return false;
      block.move_to(out);
      rc = T_OK;
      return true;
    });
    return rc;
  });
}

int TI_FindCaCertByDn(T_CERTMGR_CONTEXT* cm, const char* dn, const T_CERT_NODE* list,
                      CSSM_DATA* out) {
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_NOT_INITIALISED;
  if (list == nullptr || dn == nullptr || out == nullptr) return kErrInput;
  return TI_Guarded([&] {
    // Both sides are raised to upper case, so "cn=Root" finds "CN=ROOT". The DN compared is the
    // one in the listing node, not one read from the certificate.
    const std::string wanted = tk::text::upper_ascii(dn);
    int rc = -1;
    tk::roots::each_readable(cm->owner, list, [&](const T_CERT_NODE& node, Block& block) {
      if (tk::text::upper_ascii(node.subjectDn) != wanted) return false;
      block.move_to(out);
      rc = T_OK;
      return true;
    });
    return rc;
  });
}

int TI_IsSelfSignedRoot(T_CONTEXT* ctx, const CSSM_DATA* cert) {
  if (cert == nullptr || cert->Data == nullptr || cert->Length == 0) return 0;
  // The check may store a code in the context, so the earlier one is put back afterwards and the
  // question leaves no trace.
  const int saved = ctx != nullptr ? ctx->lastError : 0;
  // Only an exact 1 counts as yes; an error code that comes back from TI_Guarded therefore means
  // no anchor.
  const bool anchor =
      TI_Guarded([&] { return tk::roots::is_trust_anchor(ctx, *cert) ? 1 : 0; }) == 1;
  if (ctx != nullptr) ctx->lastError = saved;
  return anchor ? 1 : 0;
}

int T_GetCaCertByName(T_CONTEXT* ctx, const char* dn, int storeClass, CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_NOT_INITIALISED;
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (dn == nullptr || out == nullptr) return TI_SetResult(ctx, kErrInput);
  return TI_SetResult(ctx, TI_Guarded([&] {
                        // The listing is freed when the lambda ends. The result survives because
                        // its bytes were moved out of a block of their own, not taken from a node.
                        const tk::roots::HardDiskListing certs(ctx, storeClass);
                        if (!certs.ok() || certs.nodes() == nullptr) return -1;
                        return TI_FindCaCertByDn(ctx->certMgrCtx, dn, certs.nodes(), out);
                      }));
}

void T_DeleteRootCert(T_CONTEXT* ctx, int keyAlg) {
  TI_Guarded([&] {
    // A null DN means any subject, so the algorithm alone decides.
    tk::roots::delete_first_root(ctx, nullptr, keyAlg);
    return 0;
  });
}

void T_DeleteRootCertOfCa(T_CONTEXT* ctx, const char* dn, int keyAlg) {
  // This return is essential: delete_first_root takes a null DN as "any subject" and would delete
  // a root of some other CA.
  if (dn == nullptr) return;
  TI_Guarded([&] {
    tk::roots::delete_first_root(ctx, dn, keyAlg);
    return 0;
  });
}
