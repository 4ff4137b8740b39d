// What each setting method writes into the configuration record, apart
// from the toolkit: the keyword maps and the rules of each argument. A
// writer checks every argument first and writes nothing when one is
// refused: a text with a control character (it would start a line of its
// own in "AxMOVRA.ini") or one longer than its field gives
// AXERR_INVALID_INPUT. An empty or absent text leaves its key alone.
#pragma once

#include "storage/config/config_common.h"

// True for an absent or empty text, and for one without control
// characters that fits a field of fieldSize bytes with its terminator.
bool AxSettingTextFits(const char* text, std::size_t fieldSize);

int AxWriteCaServerInfo(T_CONFIG_COMMON& rec, const char* caIp, int cmpPort, int isNtCa, int caVer);
int AxWriteValidateCertOption(T_CONFIG_COMMON& rec, int anyPolicy, const char* policies,
                              int pathValidation, int crlCheckOption, int crlCheckType);
int AxWriteCertManageOption(T_CONFIG_COMMON& rec, int contentInc, int certPathInc, int encOaep,
                            int certValidation, int saveCrl, int encryptBySignCert,
                            int privKeyEncAlgo);
int AxWriteAppCommon(T_CONFIG_COMMON& rec, const char* pkiType, int ntCa, int activeDs);
int AxWriteCMPInform(T_CONFIG_COMMON& rec, const char* caIp, int cmpPort, const char* kmCertDn,
                     const char* dsIp, int dsPort, int wtlsCert, int caVer);
int AxWritePKCSInform(T_CONFIG_COMMON& rec, int contentInc, int certPathInc, int cvOp, int encOaep,
                      int saveCert, int encSignCertOp, int encLocalKmCert, int encSaveCert,
                      const char* encAlgorithm);
int AxWriteCVInform(T_CONFIG_COMMON& rec, int anyPolicy, const char* arlDn, const char* policies,
                    int pathValOp, const char* valMethod, const char* crlCheckOp, int crlSaveOp);
int AxWriteOPPInform(T_CONFIG_COMMON& rec, const char* raAdminPath, int adminPort);
// AXERR_BAD_PBE_ALGORITHM for a name no protection keyword has.
int AxWriteCMInform(T_CONFIG_COMMON& rec, const char* priKeyEncAlg);
int AxWriteSubjectInform(T_CONFIG_COMMON& rec, const char* defaultMedia, int pwdPolicyOp,
                         int pwdMinLen, int pwdRandomLevel, int pwdValidDays, int pwdAlarmDays);

// Whether a change lowers the protection the configuration gives: a
// content cipher or private-key protection weaker than before, the check of
// the signer's certificate or the OAEP padding turned off, the password
// policy turned off or loosened (shorter minimum, lower rule level). Such a
// change passes the page-settings rule, whichever setter makes it.
bool AxSettingsWeaken(const T_CONFIG_COMMON& before, const T_CONFIG_COMMON& after);

// The cipher code of a PKCS_ENC_ALGORITHM name: "3DES" 1, "RC2" 2, "DES"
// 0, "NEAT" 15, "SEED" and any other text 10.
int AxCipherCodeOf(const char* name);
