#include "control/media/manager_services.h"

#include "control/errors.h"
#include "control/media/medium_access.h"
#include "control/roottrust/root_trust.h"

namespace {

int open_medium(T_CONTEXT* ctx, T_MEDIA_NODE* node) { return AxOpenMedia(ctx, node, 0); }

// The operations of later builds: not written yet.
int copy_not_built(T_CONTEXT*, T_MEDIA_INFO*, int, int, char*) { return AXERR_CUSTOM; }
int password_not_built(T_CONTEXT*, T_MEDIA_INFO*, int, int, char*) { return AXERR_CUSTOM; }
int delete_not_built(T_CONTEXT*, T_MEDIA_INFO*, int, int, int, char*) { return AXERR_CUSTOM; }
int convert_not_built(T_CONTEXT*, T_MEDIA_INFO*, int, int, int, char*) { return AXERR_CUSTOM; }
int view_not_built(T_CONTEXT*, T_MEDIA_INFO*, int, int) { return AXERR_CUSTOM; }
int check_root_ca_file(T_CONTEXT* ctx, T_MEDIA_INFO* rec) { return AxCheckRootCaFile(ctx, rec); }

AxManagerServices services = AxDefaultManagerServices();

}  // namespace

AxManagerServices AxDefaultManagerServices() {
  AxManagerServices s;
  s.openMedium = open_medium;
  s.copyCertset = copy_not_built;
  s.changeCertPassword = password_not_built;
  s.deleteCert = delete_not_built;
  s.convertCertset = convert_not_built;
  s.viewAndVerify = view_not_built;
  s.rootCertInStore = AxRootCertInStore;
  s.checkRootCa = AxCheckRootCa;
  s.checkRootCaFile = check_root_ca_file;
  return s;
}

void AxSetManagerServices(const AxManagerServices& s) { services = s; }
const AxManagerServices& AxGetManagerServices() { return services; }
