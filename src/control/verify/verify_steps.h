// The steps that every validation of the control shares: which path
// validation a certificate gets, the configured options, the chain, the
// OCSP requester's certificate and key, and the signing switch of OCSP
// requests that some checks turn off for their duration.
#pragma once

#include "control/owned_data.h"
#include "env/context.h"
#include "foundation/x509/cert_text.h"
#include "services/validate/validation_types.h"
#include "storage/config/config_common.h"
#include "storage/media/media_info.h"

inline constexpr int AX_METHOD_OCSP = 1;
inline constexpr int AX_METHOD_CRL = 2;
inline constexpr int AX_CRL_NONE = 2;

// A chain freed when the scope ends.
struct AxChain {
  T_CONTEXT* ctx;
  T_CERT_CHAIN_NODE* head = nullptr;
  explicit AxChain(T_CONTEXT* context) : ctx(context) {}
  ~AxChain();
  AxChain(const AxChain&) = delete;
  AxChain& operator=(const AxChain&) = delete;
};

// Whether the authority key identifier names the issuer's certificate by
// issuer name and serial number, as the accredited CAs' certificates do.
bool AxAkiNamesIssuerCert(const T_CERT_TEXT_INFO& info);
// The issuer's first organisational unit in upper case into *accredited
// ("ACCREDITEDCA"). 0 or the DN reader's code.
int AxIssuerIsAccredited(T_CONTEXT* ctx, const T_CERT_TEXT_INFO& info, bool* accredited);

// How a validation runs after the configured options are set.
struct AxValidationPlan {
  bool configured = false;  // a configuration record was there
  int method = AX_METHOD_CRL;
  int pathOption = 0;
  int chainCrl = 0;  // the CRL option the chain is built with
  int crlSave = 0;
};

// The chain's CRL option of the operations: none when CRLs are not kept or
// OCSP decides; the viewer builds with full CRLs when they are not kept.
int AxChainCrlOption(const T_CONFIG_COMMON& config);
int AxViewerChainCrlOption(const T_CONFIG_COMMON& config);

struct AxOptionRequest {
  int keyUsageOff = 0;
  bool policiesMustSet = true;  // a failed initial policy set ends the validation
  bool initialInputs = false;   // the three initial path inputs are copied
  bool viewerChainCrl = false;
};
// Sets the initial policies and the validation options from the
// configuration record. 0, or the initial policy set's code.
int AxApplyConfiguredOptions(T_CONTEXT* ctx, const AxOptionRequest& request,
                             AxValidationPlan* plan);

// The usage path validation checks: signing for the signing certificate.
inline int AxUsageForItem(int item) { return item == T_ITEM_SIGN_CERT ? 2 : 1; }

// Basic or policy path validation as the verification context's policy
// flag says.
int AxValidateChain(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, int usage);

// Turns the signing of OCSP requests off while it lives.
class AxUnsignedOcspScope {
 public:
  explicit AxUnsignedOcspScope(T_CONTEXT* ctx);
  ~AxUnsignedOcspScope();
  AxUnsignedOcspScope(const AxUnsignedOcspScope&) = delete;
  AxUnsignedOcspScope& operator=(const AxUnsignedOcspScope&) = delete;

 private:
  T_CONTEXT* ctx_;
  int kept_ = 0;
};

// Whether OCSP requests are to be signed.
bool AxOcspRequestsSigned(T_CONTEXT* ctx);

// Asks for the record's password when it holds none. 0; -1 cancelled.
int AxEnsureRecordPassword(T_MEDIA_INFO* rec);
// The record's signing key opened with its password, on a scratch copy so
// that nothing the opening finds stays in the record. 0 or the code.
int AxLoadSigningKey(T_CONTEXT* ctx, const T_MEDIA_INFO& rec, int storeClass, OwnedData& key);
