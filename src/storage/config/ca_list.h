// The CA list, the root CA and the CMP CA, and the media lists read from
// "AxMOVRA.ini" at start, with their finders. Callers hold pointers into
// the lists and never free nodes; the lists live until the toolkit stops or
// reloads its configuration.
#pragma once

#include "env/context.h"
#include "storage/config/config_common.h"
#include "storage/config/string_list.h"

struct T_CERT_NODE;

// T_MEDIA_KIND
inline constexpr int T_MEDIA_FILE = 1;
inline constexpr int T_MEDIA_REGISTRY = 2;
inline constexpr int T_MEDIA_SMARTCARD = 3;
inline constexpr int T_MEDIA_USBTOKEN = 4;
inline constexpr int T_MEDIA_CSP = 5;
inline constexpr int T_MEDIA_PKCS11 = 6;

// One storage medium. A list's head is itself a node: an empty list is a
// head whose name, path and next are all null.
struct T_MEDIA_NODE {
  char* name;        // MNAME, shown to the user
  int kind;          // T_MEDIA_KIND
  int subKind;       // the MID code (14 for HARDDISK and REGISTRY, 15 HARDDISK2/3)
  char* path;        // MPATH; macros expanded when read from the file
  int pathCategory;  // nonzero: the path already is the item's folder
  int pathType;      // MPATHTYPE: 0 default, 1 DN only, 2 certificate user
  int devicePort;    // reader port, provider index or drive letter of an opened device
  char devicePin[20];
  int p12KeyFlag;   // first node of the configured list only
  int gpkiKeyFlag;  // first node of the configured list only
  T_CERT_NODE* signCertList;
  T_CERT_NODE* kmCertList;
  T_MEDIA_NODE* next;
};

// The nine fields of a CA's section; every text is an allocation of its own.
struct T_CA_RECORD {
  char* caKey;     // CA_KEY
  char* caName;    // CA_NAME
  char* caDn;      // CA_DN
  char* ctlDn;     // CA_CTLDN
  char* dsHost;    // CA_DS_IP
  int dsPort;      // CA_DS_PORT
  char* dsBaseDn;  // CA_DS_BASEDN
  int isPublic;    // CA_ISPUBLIC
  char* spare;     // stays null
};

// One CA of the CA list, with its own media ("[<section>.MEDIA_LIST]").
struct T_CA_INFO : T_CA_RECORD {
  T_MEDIA_NODE* mediaList;
  T_CA_INFO* next;
};

struct T_DEFAULT_CA_INFO {
  T_CA_INFO* caList;
  T_CA_INFO* defaultCa;  // points into caList
  T_CA_RECORD* rootCa;   // "[ROOTCA]"
  T_CA_RECORD* cmpCa;    // "[CMPCAINFO]"
  T_MEDIA_NODE* mediaList;
};

// Builds the CA list, default CA, root and CMP CA, media list and library
// lists from the INI file. 70000, 70001 (null cfg), 20006, or the code of
// TI_GetCaInfoList.
int TI_SetDefaultCaInfo(T_CERTMGR_CONTEXT* cm, const char* iniPath, const T_CONFIG_COMMON* cfg);
// The CA list, the root CA and the CMP CA: the file-read code, 40018 (no
// line in "[CA_LIST]"), 70000, 70001, 20006.
int TI_GetCaInfoList(T_CERTMGR_CONTEXT* cm, const char* iniPath, int ignored, T_CA_INFO** head);
// The configured media list, or the built-in one when the file names none.
// 70001 for a null path, else 0 (an unreadable file leaves *head as it was).
int TI_GetMediaList(T_CERTMGR_CONTEXT* cm, const char* iniPath, T_MEDIA_NODE** head);
// A new built-in media list (macros kept in its paths); null when memory runs out.
T_MEDIA_NODE* TI_BuiltInMediaList(T_CONTEXT* ctx);

// Mode 1 the default CA, 3 the CA with this CA key, any other the CA with
// this CA name. Null when none matches (nothing stored); null with 70010
// without lists, 70001 for an empty key, 70000 without certificate-manager
// context.
T_CA_INFO* T_FindCaInfo(T_CONTEXT* ctx, const char* key, int mode);
// The first node by mode: 1 kind, 2 sub-kind, 3 both, any other the name.
// Null and 0 stored when none matches; null and 70001 for a null list.
T_MEDIA_NODE* T_FindMediaNode(T_CONTEXT* ctx, const char* name, int kind, int subKind, int mode,
                              T_MEDIA_NODE* list);

T_CA_INFO* T_GetCaList(T_CONTEXT* ctx);
T_MEDIA_NODE* T_GetMediaList(T_CONTEXT* ctx);

// Rebuilds the verification context's directory-server list from the CA
// list and the root CA. 70000 without certificate-manager context, else 0.
int T_SetCaDirectoryServers(T_CONTEXT* ctx);

// The "|"-joined paths (each followed by "|") of the issuing CA's own media
// of one sub-kind, in a new block. 70011 when no CA or medium matches, 20006.
int T_GetCaMediaPath(T_CONTEXT* ctx, const char* issuerDn, int subKind, char** out);

// The distinct names (without regard to case, first occurrence kept) of a
// "|"-separated list, replacing out's content. 120010 for a null text or
// list, 20006.
int T_SplitCaNames(T_CERTMGR_CONTEXT* cm, const char* names, T_STRING_LIST* out);

// Frees each CA of a list with its texts and its media list.
void TI_FreeCaList(T_CERTMGR_CONTEXT* cm, T_CA_INFO* list);
// Frees everything T_DEFAULT_CA_INFO holds, and then the record itself.
void TI_FreeDefaultCaInfo(T_CERTMGR_CONTEXT* cm, T_DEFAULT_CA_INFO* dci);
// Frees the seven texts of a CA record (the record stays).
void TI_FreeCaRecordTexts(T_CERTMGR_CONTEXT* cm, T_CA_RECORD* rec);
// Frees a node's name and path (the node stays).
void TI_FreeMediaNodeTexts(T_CERTMGR_CONTEXT* cm, T_MEDIA_NODE* node);
// Frees a whole media list with its certificate lists.
void T_FreeMediaList(T_CERTMGR_CONTEXT* cm, T_MEDIA_NODE* head);
