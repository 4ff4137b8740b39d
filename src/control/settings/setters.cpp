// The ten setting methods: each writes a group of keys into the
// configuration record and saves it. The older three save to the
// configured place and leave the verification context alone; the newer
// seven save to "AxMOVRA.ini" and apply the record at once. Changes of
// validation, CMP and CA server settings, and any change that weakens
// protection, pass the page-settings rule first.
#include <functional>

#include "control/errors.h"
#include "control/library_start.h"
#include "control/operations.h"
#include "control/settings/control_settings.h"
#include "control/settings/setter_values.h"
#include "env/result.h"
#include "foundation/text/log.h"
#include "storage/config/toolkit_start.h"

namespace {

using Writer = std::function<int(T_CONFIG_COMMON&)>;

// The trace lines around an operation that the log names.
class Traced {
 public:
  explicit Traced(const char* name) : name_(name) {
    T_TraceBegin(AxToolkitContext(), __FILE__, __LINE__, name_);
  }
  ~Traced() { T_TraceEnd(AxToolkitContext(), __FILE__, __LINE__, name_); }
  Traced(const Traced&) = delete;
  Traced& operator=(const Traced&) = delete;

 private:
  const char* name_;
};

enum class Family { kOlder, kNewer };
enum class Guard { kNone, kPageRule };

int fail(AxControl* c, T_CONTEXT* ctx, int code) {
  TI_SetResult(ctx, code);
  c->lastError = code;
  return code;
}

// The older family saves where the configuration came from.
int save_older(T_CONTEXT* ctx, const T_CONFIG_COMMON* rec) {
  int kind = T_CONFIG_KIND_FILE;
  char path[T_COMMON_PATH_SIZE] = {};
  if (const int rc = T_GetConfigPath(ctx, &kind, path); rc != 0) return rc;
  return T_SaveConfigInfo(ctx, path, kind, rec);
}

int save_newer(T_CONTEXT* ctx, const T_CONFIG_COMMON* rec) {
  const int rc = T_SaveConfigInfo(ctx, TI_ToolkitFilePath(ctx, "AxMOVRA.ini").c_str(),
                                  T_CONFIG_KIND_FILE, rec);
  if (rc != 0) return rc;
  T_ApplyConfigInfo(ctx);
  return 0;
}

// A record to write on: its absence reads as the older family's -2 (no
// message), the newer family's missing context.
int run_setter(AxControl* c, Family family, Guard guard, const Writer& write,
               int invalidResult = AXERR_INVALID_INPUT) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) return AxReportNoContext(c);
  T_CONFIG_COMMON* rec = T_GetConfigInfo(ctx);
  if (rec == nullptr) {
    c->lastError = AXERR_NOT_INITIALIZED;
    return AXERR_NOT_INITIALIZED;
  }
  // Checks first, on a copy: a refused argument or a refused change
  // leaves the record as it was.
  T_CONFIG_COMMON changed = *rec;
  if (const int rc = write(changed); rc != AXERR_OK) {
    fail(c, ctx, rc);
    return rc == AXERR_INVALID_INPUT ? invalidResult : rc;
  }
  if (guard == Guard::kPageRule || AxSettingsWeaken(*rec, changed)) {
    if (const int rc = AxAllowPageSettings(); rc != AXERR_OK) return fail(c, ctx, rc);
  }
  *rec = changed;
  const int rc = family == Family::kOlder ? save_older(ctx, rec) : save_newer(ctx, rec);
  return fail(c, ctx, rc);
}

}  // namespace

int AxSetCaServerInfo(AxControl* c, const char* caIp, int cmpPort, int isNtCa, int caVer) {
  return run_setter(
      c, Family::kOlder, Guard::kPageRule,
      [&](T_CONFIG_COMMON& r) { return AxWriteCaServerInfo(r, caIp, cmpPort, isNtCa, caVer); }, -1);
}

int AxSetValidateCertOption(AxControl* c, int anyPolicy, const char* policies, int pathValidation,
                            int crlCheckOption, int crlCheckType) {
  return run_setter(c, Family::kOlder, Guard::kPageRule, [&](T_CONFIG_COMMON& r) {
    return AxWriteValidateCertOption(r, anyPolicy, policies, pathValidation, crlCheckOption,
                                     crlCheckType);
  });
}

int AxSetCertManageOption(AxControl* c, int contentInc, int certPathInc, int encOaep,
                          int certValidation, int saveCrl, int encryptBySignCert,
                          int privKeyEncAlgo) {
  return run_setter(c, Family::kOlder, Guard::kPageRule, [&](T_CONFIG_COMMON& r) {
    return AxWriteCertManageOption(r, contentInc, certPathInc, encOaep, certValidation, saveCrl,
                                   encryptBySignCert, privKeyEncAlgo);
  });
}

int AxSetAppCommon(AxControl* c, const char* pkiType, int ntCa, int activeDs) {
  const Traced traced("AxSetAppCommon");
  return run_setter(c, Family::kNewer, Guard::kPageRule, [&](T_CONFIG_COMMON& r) {
    return AxWriteAppCommon(r, pkiType, ntCa, activeDs);
  });
}

int AxSetCMPInform(AxControl* c, const char* caIp, int cmpPort, const char* kmCertDn,
                   const char* dsIp, int dsPort, int wtlsCert, int caVer) {
  const Traced traced("AxSetCMPInform");
  return run_setter(c, Family::kNewer, Guard::kPageRule, [&](T_CONFIG_COMMON& r) {
    return AxWriteCMPInform(r, caIp, cmpPort, kmCertDn, dsIp, dsPort, wtlsCert, caVer);
  });
}

int AxSetPKCSInform(AxControl* c, int contentInc, int certPathInc, int cvOp, int encOaep,
                    int saveCert, int encSignCertOp, int encLocalKmCert, int encSaveCert,
                    const char* encAlgorithm) {
  // Only the check of the signer's certificate before signing is a
  // validation setting here.
  const Guard guard = cvOp >= 0 ? Guard::kPageRule : Guard::kNone;
  return run_setter(c, Family::kNewer, guard, [&](T_CONFIG_COMMON& r) {
    return AxWritePKCSInform(r, contentInc, certPathInc, cvOp, encOaep, saveCert, encSignCertOp,
                             encLocalKmCert, encSaveCert, encAlgorithm);
  });
}

int AxSetCVInform(AxControl* c, int anyPolicy, const char* arlDn, const char* policies,
                  int pathValOp, const char* valMethod, const char* crlCheckOp, int crlSaveOp) {
  return run_setter(c, Family::kNewer, Guard::kPageRule, [&](T_CONFIG_COMMON& r) {
    return AxWriteCVInform(r, anyPolicy, arlDn, policies, pathValOp, valMethod, crlCheckOp,
                           crlSaveOp);
  });
}

int AxSetOPPInform(AxControl* c, const char* raAdminPath, int adminPort) {
  return run_setter(c, Family::kNewer, Guard::kNone, [&](T_CONFIG_COMMON& r) {
    return AxWriteOPPInform(r, raAdminPath, adminPort);
  });
}

int AxSetCMInform(AxControl* c, const char* priKeyEncAlg) {
  return run_setter(c, Family::kNewer, Guard::kNone,
                    [&](T_CONFIG_COMMON& r) { return AxWriteCMInform(r, priKeyEncAlg); });
}

int AxSetSubjectInform(AxControl* c, const char* defaultMedia, int pwdPolicyOp, int pwdMinLen,
                       int pwdRandomLevel, int pwdValidDays, int pwdAlarmDays) {
  return run_setter(c, Family::kNewer, Guard::kNone, [&](T_CONFIG_COMMON& r) {
    return AxWriteSubjectInform(r, defaultMedia, pwdPolicyOp, pwdMinLen, pwdRandomLevel,
                                pwdValidDays, pwdAlarmDays);
  });
}
