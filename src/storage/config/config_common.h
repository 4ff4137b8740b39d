// The configuration record and its accessors. One field per configuration
// key, named after the key; the record lives inside the certificate-manager
// context and is read from "AxMOVRA.ini" (or its registry variant) at start.
#pragma once

#include <cstddef>

#include "env/context.h"

struct T_CERTMGR_CONTEXT;

// Texts are NUL-terminated; keyword fields hold the code of their keyword
// (-1 for a keyword that no table knows).
struct T_CONFIG_COMMON {
  char COMMON_PKITYPE[32];
  int COMMON_ISNTCA;
  int COMMON_ISACTIVEDS;
  char CMP_CAIP[128];
  int CMP_CMPPORT;
  char CMP_CAPUBIP[128];
  int CMP_CMPPUBPORT;
  char CMP_KMCERTDN[256];
  char CMP_DSIP[128];
  int CMP_DSPORT;
  int CMP_ISWTLSCERT;
  int CMP_CAVER;
  int PKCS_SIGN_ISCONTENTINC;
  int PKCS_SIGN_ISCERTPATHINC;
  int PKCS_SIGN_CVOP;
  int PKCS_SIGN_ISENCOAEP;
  int PKCS_SIGN_SAVECERT;
  int PKCS_ENC_SIGNCERTOP;
  int PKCS_ENC_LOCALKMCERT;
  int PKCS_ENC_SAVECERT;
  int PKCS_ENC_ALGORITHM;  // cipher keyword
  int CV_ANYPOLICY;
  char CV_ARLDN[256];
  char CV_POLICIES[2048];
  int CV_PATHVALIDATIONOP;
  int CV_VALIDATIONMETHOD;  // method keyword: 1 OCSP, 2 CRL
  int CV_CRL_CHECKOP;       // CRL check keyword: 0 full, 1 user only, 2 none
  int CV_CRL_SAVEOP;
  char CV_DEFAULT_CAKEY[128];
  char CV_SERVER_VALIDCERTDN[256];
  char OPP_RAADMIN_PATH[256];
  int OPP_ADMINPORT;
  int CM_PRIKEY_ENCALG;  // PBE keyword
  char SUBJECT_DEFAULT_MEDIA[32];
  int SUBJECT_PWD_POLICYOP;
  int SUBJECT_PWD_MINLEN;
  int SUBJECT_PWD_RANDOMLEVEL;
  int SUBJECT_PWD_VALIDDAYS;
  int SUBJECT_PWD_ALARMDAYS;
  int INITIAL_POLICY_MAPPING_INHIBIT;
  int INITIAL_EXPLICIT_POLICY;
  int INITIAL_ANY_POLICY_INHIBIT;
};

// Where the common configuration lives: kind 1 a file, 2 a registry key.
inline constexpr std::size_t T_COMMON_PATH_SIZE = 512;
struct T_COMMON_PATH {
  int kind;
  char path[T_COMMON_PATH_SIZE];
};

inline constexpr int T_CONFIG_KIND_FILE = 1;
inline constexpr int T_CONFIG_KIND_REGISTRY = 2;

// The record inside the certificate-manager context (callers may change it
// in place); null without a context, null and 70000 stored without a
// certificate-manager context.
T_CONFIG_COMMON* T_GetConfigInfo(T_CONTEXT* ctx);

// Copies the fields that the setting methods change; 0 (not stored), or
// 70000 / 70001 (stored).
int T_SetConfigInfo(T_CONTEXT* ctx, const T_CONFIG_COMMON* rec);

// Kind 1 reads the INI file, kind 2 the registry variant under path; any
// other kind 40002. 70001 for an empty path or a null record; -1 without a
// context. A record loaded this way gets CM_PRIKEY_ENCALG 7 when it had none.
int T_LoadConfigInfo(T_CONTEXT* ctx, const char* path, int kind, T_CONFIG_COMMON* rec);

// Kind 2 writes the registry variant, any other kind rewrites the INI file.
// 0; 40017 when the file or a registry value cannot be written; 70001;
// 70000 without a context.
int T_SaveConfigInfo(T_CONTEXT* ctx, const char* path, int kind, const T_CONFIG_COMMON* rec);

// The common configuration kind and path. pathOut must hold
// T_COMMON_PATH_SIZE bytes. 0; 70000; 70001 for a null pathOut.
int T_GetConfigPath(T_CONTEXT* ctx, int* kind, char* pathOut);

// The code of a keyword of one of the coded keys ("PKCS_ENC_ALGORITHM",
// "CV_VALIDATIONMETHOD", "CV_CRL_CHECKOP", "CM_PRIKEY_ENCALG"), as the INI
// reader reads the word (exact comparison); -1 for a word the key's table
// lacks or a key that is not coded.
int T_ConfigKeywordCode(const char* key, const char* word);

// 0 when *key equals CV_DEFAULT_CAKEY, else -1; 70000 / 70001 (stored).
int T_IsDefaultCaKey(T_CONTEXT* ctx, char** key);

// The configuration step of the toolkit start: the common path, the record,
// the CA, media and library lists and, with a PKCS#11 medium, the driver
// list. -1 without certificate-manager context, 70000 without its owner.
int TI_MVAConfigInit(T_CERTMGR_CONTEXT* cm, int kind, const char* path);

// The "CONFIG_COMMON_PATH" section of the INI file; without an MPATH the
// INI file itself (kind 1).
int TI_GetCommonInfoPath(T_CERTMGR_CONTEXT* cm, const char* iniPath, T_COMMON_PATH* out);
