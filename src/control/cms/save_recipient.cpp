/*
 * Stores a recipient's certificate in a media folder found through its subject DN. The public
 * function checks the context and the certificate, then records the outcome, 0 included, as the
 * last error; the helper finds the path, fills a media description and writes the item.
 */
#include <cstring>
#include <string>

#include "control/cms/op_support.h"
#include "control/cms/recipients.h"
#include "control/errors.h"
#include "env/alloc.h"
#include "foundation/x509/cert_fields.h"
#include "storage/config/ca_list.h"
#include "storage/media/media_items.h"

namespace {

constexpr int kHardDiskSubKind = 14;

int save(T_CONTEXT* ctx, const CSSM_DATA* cert, int kind) {
  char* dn = nullptr;
  int code = T_GetCertSubjectDN(ctx, cert, &dn);
  char* paths = nullptr;
  if (code == 0) code = T_GetCaMediaPath(ctx, dn, kHardDiskSubKind, &paths);
  T_MEDIA_INFO mi{};
  if (code == 0) {
    const std::string all = paths;
    // The paths come joined by '|', so "A|B" gives "A"; without a separator the whole text is
    // taken.
    const std::string first = all.substr(0, all.find('|'));
    // A length equal to the field's size is refused too: memcpy brings no terminator, so the last
    // byte must remain the zero from the initialisation.
    if (first.size() >= sizeof mi.rootPath || std::strlen(dn) >= sizeof mi.userFolder) {
      code = AXERR_INVALID_INPUT;
    } else {
      mi.mediaKind = T_MEDIA_FILE;
      std::memcpy(mi.rootPath, first.data(), first.size());
      std::memcpy(mi.userFolder, dn, std::strlen(dn));
      mi.pathCategory = 1;
      code = T_WriteMediaItem(ctx, &mi, kind, T_CLASS_OWN, cert);
    }
  }
  T_Free(ctx, paths);
  T_Free(ctx, dn);
  return code;
}

}  // namespace

int AxSaveRecipientCert(AxControl* c, const CSSM_DATA* cert, int kind) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return AXERR_NOT_INITIALIZED;
  if (cert == nullptr || cert->Data == nullptr || cert->Length == 0)
    return AxSetError(c, AXERR_INVALID_INPUT);
  return AxSetError(c, save(ctx, cert, kind));
}
