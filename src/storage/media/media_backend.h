// The seam between the item operations and the media kinds. The file and
// registry media are built in; the device media (smart card, USB token,
// CryptoAPI provider, PKCS#11 token) plug their back-ends into the table,
// and a kind without one answers 40002.
#pragma once

#include <memory>

#include "env/context.h"
#include "env/cssm_data.h"
#include "storage/media/media_info.h"

namespace tk::media {
class SlotStore;
}

// One medium's item operations. They receive a context with a
// certificate-manager context and a non-null record, and return a code
// that the item operation stores.
struct T_MEDIA_BACKEND {
  int (*read)(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass, CSSM_DATA* out);
  int (*write)(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass, const CSSM_DATA* data);
  int (*remove)(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass);
  // Media that can change a set as one transaction (set_change.h) open the
  // set's store here; media without (null) are changed item by item through
  // write and remove.
  std::unique_ptr<tk::media::SlotStore> (*open_set)(T_CONTEXT* ctx, const T_MEDIA_INFO& mi,
                                                    int storeClass, int item, bool forWrite) = nullptr;
};

// The back-end of a medium kind (1 to 6); null for a kind without one.
const T_MEDIA_BACKEND* TI_GetMediaBackend(int kind);
// Installs the back-end of a medium kind (not owned; null removes it).
// 0, or 40002 for a kind outside 1 to 6.
int TI_SetMediaBackend(int kind, const T_MEDIA_BACKEND* backend);

// The built-in back-ends.
const T_MEDIA_BACKEND& TI_FileMediaBackend();
const T_MEDIA_BACKEND& TI_RegistryMediaBackend();
