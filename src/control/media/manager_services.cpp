/*
 * Keeps one table of function pointers through which the certificate manager reaches its
 * operations, filled with the defaults at start-up. Where a slot takes fewer arguments than the
 * function behind it, a file-local adapter supplies the rest. AxGetManagerServices hands out a
 * reference to the table itself, so a later AxSetManagerServices shows through references already
 * held.
 */
#include "control/media/manager_services.h"

#include "control/certset_ops/certset_ops.h"
#include "control/errors.h"
#include "control/media/medium_access.h"
#include "control/roottrust/root_trust.h"
#include "control/select/row_names.h"
#include "control/verify/view_verify.h"

namespace {

// askPin is fixed at 0, so opening through the table asks for no PIN.
int open_medium(T_CONTEXT* ctx, T_MEDIA_NODE* node) { return AxOpenMedia(ctx, node, 0); }

// The password button passes no passwords: the change dialog asks them.
int change_password(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int keyItem, int storeClass, char* msg) {
  return AxChangeCertPassword(ctx, rec, keyItem, storeClass, nullptr, nullptr, msg);
}

int check_root_ca_file(T_CONTEXT* ctx, T_MEDIA_INFO* rec) { return AxCheckRootCaFile(ctx, rec); }

AxManagerServices services = AxDefaultManagerServices();

}  // namespace

AxManagerServices AxDefaultManagerServices() {
  AxManagerServices s;
  s.openMedium = open_medium;
  s.naming = AxTableRowNaming();
  s.issuerOrg = AxTableIssuerOrg;
  s.copyCertset = AxCopyCertset;
  s.changeCertPassword = change_password;
  s.deleteCert = AxDeleteCert;
  s.convertCertset = AxConvertCertset;
  s.viewAndVerify = AxViewAndVerifyCert;
  s.rootCertInStore = AxRootCertInStore;
  s.checkRootCa = AxCheckRootCa;
  s.checkRootCaFile = check_root_ca_file;
  return s;
}

// Replaces the whole table: a field left null in s becomes null here too.
void AxSetManagerServices(const AxManagerServices& s) { services = s; }
const AxManagerServices& AxGetManagerServices() { return services; }
