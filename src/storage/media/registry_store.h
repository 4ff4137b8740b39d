// The registry medium: certificates and password-protected private keys
// kept as text values (PEM armour, pem.h) under the current user's hive,
// at key paths built from the selected-certificate record; and the small
// registry helpers other parts use for single values. Values are read by
// asking their size first, so a stored text of any length reads back whole.
#pragma once

#include <cstdint>

#include "env/context.h"

struct T_CERTMGR_CONTEXT;
struct T_MEDIA_NODE;

// The key-path buffers hold this many bytes; a longer path is refused.
inline constexpr std::size_t T_REGISTRY_PATH_SIZE = 1024;

// The hives the toolkit uses, by their Windows numbers (HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE), so that no caller needs the Windows headers.
enum T_REG_HIVE : uint32_t {
  T_HKEY_CURRENT_USER = 0x80000001u,
  T_HKEY_LOCAL_MACHINE = 0x80000002u,
};

// Key numbers of the private-key values and certificate numbers of the
// certificate values.
inline constexpr int T_REG_KEY_SIGN = 1;     // "Sign"
inline constexpr int T_REG_KEY_KM = 2;       // "Km"
inline constexpr int T_REG_CERT_SIGN = 0;    // "Sign"
inline constexpr int T_REG_CERT_KM = 1;      // "Km"
inline constexpr int T_REG_CERT_CAPUBS = 2;  // "CaPubs"
inline constexpr int T_REG_CERT_CA = 3;      // "CA", store classes 3 and 4

// The key path of a certificate (isCert nonzero) or private key into out
// (T_REGISTRY_PATH_SIZE bytes): the base when directFolder is nonzero, else
// by scheme (2: "Certificate" and "User" layouts, 1: base and user folder,
// other: the store-folder names). The user folder must be one key name (no
// "\" or control character). 0; 40000 without a context; 40001 for an
// empty base, a bad store class, a user folder that is not one key name or
// a path that does not fit. Stored in the owner context.
int TI_BuildRegistryPath(T_CERTMGR_CONTEXT* cm, const char* base, const char* user,
                         int directFolder, int scheme, int isCert, int storeClass, char* out);

// The folder of a registry medium whose subkeys are the user folders of
// one store class, into out (T_REGISTRY_PATH_SIZE bytes): the node's path,
// unless its path category is 1 followed by "\Certificate" (path type 2)
// or the application and class folders (path type 0). 0; 40001 for a node
// without a path or a path that does not fit; 70002 for a store class
// outside 1 to 4 with path type 0; 40000 without a context.
int TI_BuildRegistryListPath(T_CERTMGR_CONTEXT* cm, const T_MEDIA_NODE* node, int storeClass,
                             char* out);

// The "Sign" (keyNo 1) or "Km" (keyNo 2) value of the private-key path in
// a new text. 40005 ("Sign" missing), 40006 ("Km" missing), 40001, 40000,
// 20006.
int TI_ReadRegistryKey(T_CONTEXT* ctx, const char* base, const char* user, int directFolder,
                       int scheme, char** text, int keyNo);
// Creates the private-key path and sets "Sign" or "Km" (keyNo 0 only
// creates the key). 40007 (key not created, keyNo 0), 40008 ("Sign"),
// 40009 ("Km"), 40001, 40000.
int TI_WriteRegistryKey(T_CONTEXT* ctx, const char* base, const char* user, int directFolder,
                        int scheme, const char* text, int keyNo);
// Deletes "Sign" or "Km" and then the key when it holds no value any more.
// 40018 when the key cannot be opened or the value cannot be deleted.
int TI_DeleteRegistryKey(T_CONTEXT* ctx, const char* base, const char* user, int directFolder,
                         int scheme, int keyNo);

// The value of certificate number certNo of the certificate path in a new
// text. 40010 ("Sign" or "CA" missing, or a number outside 0 to 3), 40011
// ("Km"), 40012 ("CaPubs"), 40001, 40000, 20006.
int TI_ReadRegistryCert(T_CONTEXT* ctx, const char* base, const char* user, int directFolder,
                        int scheme, char** text, int storeClass, int certNo);
// Creates the certificate path and sets the value. 40013 ("Sign" or "CA"),
// 40014 ("Km"), 40015 ("CaPubs"); a number outside 0 to 3 does nothing (0).
int TI_WriteRegistryCert(T_CONTEXT* ctx, const char* base, const char* user, int directFolder,
                         int scheme, const char* text, int storeClass, int certNo);
// Deletes the value; then deletes the key when no value is left, or, when
// only one is left, "CaPubs" and then the key when it is empty. 40018 when
// the key cannot be opened or the value cannot be deleted.
int TI_DeleteRegistryCert(T_CONTEXT* ctx, const char* base, const char* user, int directFolder,
                          int scheme, int storeClass, int certNo);

// The names of the subkeys of the current user's path (each a new text,
// empty names skipped) in a new array; *count of them. A key that cannot
// be opened gives an empty list (0). 40001 for an empty path or null
// outputs; 20006.
int TI_ListRegistryCertKeys(T_CONTEXT* ctx, const char* path, char*** names, int* count);
// Frees such a list.
void TI_FreeRegistryNames(T_CONTEXT* ctx, char** names, int count);

// The text of a value, in a process-wide buffer that the next call
// replaces (not to be freed); null and 40018 when the key or value cannot
// be read.
const char* T_GetRegistryValue(T_CONTEXT* ctx, T_REG_HIVE root, const char* subkey,
                               const char* name);
// A 4-byte value; 0 when the value is missing; -1 and 40018 when the key
// cannot be opened.
int TI_GetRegistryDword(T_CONTEXT* ctx, T_REG_HIVE root, const char* subkey, const char* name);
// Create the key and set a text (its length, no terminator) or a 4-byte
// value; a null name only creates the key. 0, or 40018.
int TI_SetRegistryString(T_CONTEXT* ctx, T_REG_HIVE root, const char* subkey, const char* name,
                         const char* value);
int TI_SetRegistryDword(T_CONTEXT* ctx, T_REG_HIVE root, const char* subkey, const char* name,
                        int value);
