/*
 * Keeps the one table of store and root-trust functions that the process's validations share,
 * filled with the defaults at program start. AxSetVerifyServices replaces it whole, and a
 * reference obtained earlier from AxGetVerifyServices then shows the new functions.
 */
#include "control/verify/verify_services.h"

#include "control/roottrust/root_trust.h"
#include "services/validate/root_trust.h"
#include "storage/chain/cert_chain_store.h"
#include "storage/chain/cert_search.h"

namespace {

AxVerifyServices services = AxDefaultVerifyServices();

}  // namespace

AxVerifyServices AxDefaultVerifyServices() {
  AxVerifyServices s;
  s.getCertChain = T_GetCertChain;
  s.saveCertChain = T_SaveCertChain;
  s.findCerts = T_FindCerts;
  s.getRootCert = T_GetRootCert;
  s.confirmRootCa = AxConfirmRootCa;
  return s;
}

void AxSetVerifyServices(const AxVerifyServices& s) { services = s; }
const AxVerifyServices& AxGetVerifyServices() { return services; }
