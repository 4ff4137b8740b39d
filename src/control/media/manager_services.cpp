#include "control/media/manager_services.h"

#include "control/errors.h"
#include "control/media/medium_access.h"
#include "control/select/row_names.h"
#include "control/verify/view_verify.h"

namespace {

int open_medium(T_CONTEXT* ctx, T_MEDIA_NODE* node) { return AxOpenMedia(ctx, node, 0); }

// The operations of later builds: not written yet.
int copy_not_built(T_CONTEXT*, T_MEDIA_INFO*, int, int, char*) { return AXERR_CUSTOM; }
int password_not_built(T_CONTEXT*, T_MEDIA_INFO*, int, int, char*) { return AXERR_CUSTOM; }
int delete_not_built(T_CONTEXT*, T_MEDIA_INFO*, int, int, int, char*) { return AXERR_CUSTOM; }
int convert_not_built(T_CONTEXT*, T_MEDIA_INFO*, int, int, int, char*) { return AXERR_CUSTOM; }
bool root_not_in_store(T_CONTEXT*) { return false; }
int root_check_not_built(T_CONTEXT*) { return AXERR_CUSTOM; }
int root_file_check_not_built(T_CONTEXT*, T_MEDIA_INFO*) { return AXERR_CUSTOM; }

AxManagerServices services = AxDefaultManagerServices();

}  // namespace

AxManagerServices AxDefaultManagerServices() {
  AxManagerServices s;
  s.openMedium = open_medium;
  s.naming = AxTableRowNaming();
  s.issuerOrg = AxTableIssuerOrg;
  s.copyCertset = copy_not_built;
  s.changeCertPassword = password_not_built;
  s.deleteCert = delete_not_built;
  s.convertCertset = convert_not_built;
  s.viewAndVerify = AxViewAndVerifyCert;
  s.rootCertInStore = root_not_in_store;
  s.checkRootCa = root_check_not_built;
  s.checkRootCaFile = root_file_check_not_built;
  return s;
}

void AxSetManagerServices(const AxManagerServices& s) { services = s; }
const AxManagerServices& AxGetManagerServices() { return services; }
