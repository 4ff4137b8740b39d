#include "control/media/manager_services.h"

#include "control/certset_ops/certset_ops.h"
#include "control/errors.h"
#include "control/media/medium_access.h"

namespace {

int open_medium(T_CONTEXT* ctx, T_MEDIA_NODE* node) { return AxOpenMedia(ctx, node, 0); }

// The password button passes no passwords: the change dialog asks them.
int change_password(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int keyItem, int storeClass, char* msg) {
  return AxChangeCertPassword(ctx, rec, keyItem, storeClass, nullptr, nullptr, msg);
}

// The operations of later builds: not written yet.
int view_not_built(T_CONTEXT*, T_MEDIA_INFO*, int, int) { return AXERR_CUSTOM; }
bool root_not_in_store(T_CONTEXT*) { return false; }
int root_check_not_built(T_CONTEXT*) { return AXERR_CUSTOM; }
int root_file_check_not_built(T_CONTEXT*, T_MEDIA_INFO*) { return AXERR_CUSTOM; }

AxManagerServices services = AxDefaultManagerServices();

}  // namespace

AxManagerServices AxDefaultManagerServices() {
  AxManagerServices s;
  s.openMedium = open_medium;
  s.copyCertset = AxCopyCertset;
  s.changeCertPassword = change_password;
  s.deleteCert = AxDeleteCert;
  s.convertCertset = AxConvertCertset;
  s.viewAndVerify = view_not_built;
  s.rootCertInStore = root_not_in_store;
  s.checkRootCa = root_check_not_built;
  s.checkRootCaFile = root_file_check_not_built;
  return s;
}

void AxSetManagerServices(const AxManagerServices& s) { services = s; }
const AxManagerServices& AxGetManagerServices() { return services; }
