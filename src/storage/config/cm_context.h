// The certificate-manager context: the configuration record, the lists
// read at start, the store-folder names and the CA server of CMP runs.
// Made by T_MVEInit, freed by T_MVETerm.
#pragma once

#include <cstddef>
#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"
#include "storage/config/ca_list.h"
#include "storage/config/config_common.h"
#include "storage/config/driver_list.h"
#include "storage/config/string_list.h"

inline constexpr std::size_t T_FOLDER_NAME_SIZE = 30;

// The eight store-folder names.
enum T_FOLDER_SLOT {
  T_FOLDER_APP = 0,     // application folder; empty after start
  T_FOLDER_OWN = 1,     // "PrivateCerts", store class 1
  T_FOLDER_OTHER = 2,   // "OtherCerts", store class 2
  T_FOLDER_CA = 3,      // "CA", store class 3
  T_FOLDER_ROOT = 4,    // "KISA", store class 4
  T_FOLDER_KEYS = 5,    // "PrivateKey"
  T_FOLDER_CRL = 6,     // "CRL"
  T_FOLDER_CONFIG = 7,  // "Configuration", the registry variant's subkey
  T_FOLDER_COUNT = 8,
};

struct T_FOLDER_INFO {
  char names[T_FOLDER_COUNT][T_FOLDER_NAME_SIZE];
};

struct T_CA_SERVER_INFO {
  char host[50];
  uint16_t cmpPort;
  int isNtCa;
  int isWtlsCert;
  int caVersion;
};

// The directory identities for entries under "DC=" names, from the section
// "[DIRECTORY_BIND]": the default bind setting serves as both bind name and
// password ("DS_DEFAULT_BIND", "dirkomat" when the file has none); the
// customer identity ("DS_CUSTOMER_BINDDN", "DS_CUSTOMER_PASSWORD") serves
// DNs that name that customer. Wiped when the toolkit stops.
struct T_DIR_BIND_INFO {
  char defaultBind[128];
  char customerBindDn[256];
  char customerPassword[128];
  // The directory server that a CRL fetch tries when the CA's own cannot be
  // reached ("DS_FALLBACK_HOST", port 22389); none when empty.
  char fallbackHost[256];
  // The identity of the control's CRL fetches from entries under "DC="
  // names: bind name and password both ("DS_ANONYMOUS_BIND", "vimbo" when
  // the file has none).
  char anonymousBind[128];
};

// The open PC/SC connection of direct card access: -1 marks a context or
// card handle that is not open. The request header is the active protocol
// with the header's length.
struct T_PCSC_STATE {
  intptr_t context;
  intptr_t card;
  uint32_t protocol;
  uint32_t headerLength;
};

struct T_CERTMGR_CONTEXT {
  T_CONTEXT* owner;
  char* configPath;  // the "AxMOVRA.ini" used at start
  int configKind;    // 1 once the configuration was loaded
  char* commonPath;  // a file path or a registry key path
  int commonKind;    // 1 file, 2 registry
  T_CONFIG_COMMON config;
  T_DEFAULT_CA_INFO* caInfo;
  T_STRING_LIST* usbDllList;  // "[USBDLL_LIST]"
  T_STRING_LIST* scDllList;   // "[SCDLL_LIST]"
  T_PKCS11_DRIVER* pkcs11Drivers;
  T_CA_SERVER_INFO caServer;
  T_FOLDER_INFO folders;
  int directPcsc;
  T_PCSC_STATE pcsc;
  CSSM_DATA lastCspCert;  // the last CryptoAPI signing certificate read
  T_DIR_BIND_INFO dirBind;
};

// The certificate-manager context of a started toolkit; null without one
// (70000 stored when there is a context).
T_CERTMGR_CONTEXT* TI_CertMgrOf(T_CONTEXT* ctx);

// The directory identities; null (70000 stored) without certificate-manager
// context. Never logged or shown.
T_DIR_BIND_INFO* T_GetDirBindInfo(T_CONTEXT* ctx);
