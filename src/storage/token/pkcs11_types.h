// The PKCS#11 (version 2.x) types, constants and function list the toolkit
// uses, declared here rather than taken from a vendor's header. Modules
// built for Windows pack their structures to one byte; elsewhere the
// natural alignment applies. CK_ULONG is the platform's unsigned long (32
// bits on Windows, 64 on 64-bit Unix), as the modules themselves use it.
#pragma once

#include <cstdint>

using CK_BYTE = unsigned char;
using CK_BBOOL = CK_BYTE;
using CK_ULONG = unsigned long;
using CK_RV = CK_ULONG;
using CK_FLAGS = CK_ULONG;
using CK_SLOT_ID = CK_ULONG;
using CK_SESSION_HANDLE = CK_ULONG;
using CK_OBJECT_HANDLE = CK_ULONG;
using CK_OBJECT_CLASS = CK_ULONG;
using CK_KEY_TYPE = CK_ULONG;
using CK_ATTRIBUTE_TYPE = CK_ULONG;
using CK_MECHANISM_TYPE = CK_ULONG;
using CK_USER_TYPE = CK_ULONG;

// A boolean attribute is one byte: its template entry must point to a CK_BBOOL with length 1, not
// to an int.
inline constexpr CK_BBOOL CK_TRUE = 1;
inline constexpr CK_BBOOL CK_FALSE = 0;
// All bits of the platform's unsigned long: 0xFFFFFFFF on Windows, sixteen F digits on 64-bit
// Unix. It arrives in a length field, so it must be ruled out before the field is used as a size.
inline constexpr CK_ULONG CK_UNAVAILABLE_INFORMATION = ~0UL;

// Return values.
inline constexpr CK_RV CKR_OK = 0x000;
// The PIN answers are kept apart because they call for different reactions: a wrong PIN can be
// entered again, while a locked one cannot be used until it is unlocked.
inline constexpr CK_RV CKR_PIN_INCORRECT = 0x0A0;
inline constexpr CK_RV CKR_PIN_LEN_RANGE = 0x0A2;
inline constexpr CK_RV CKR_PIN_LOCKED = 0x0A4;
inline constexpr CK_RV CKR_TOKEN_WRITE_PROTECTED = 0x0E2;
// Login belongs to the application's sessions on a token as a whole, so a second C_Login on
// another session can get this answer although the user is properly logged in.
inline constexpr CK_RV CKR_USER_ALREADY_LOGGED_IN = 0x100;
inline constexpr CK_RV CKR_BUFFER_TOO_SMALL = 0x150;
// C_Initialize counts per process: another user of the same module may have called it already.
inline constexpr CK_RV CKR_CRYPTOKI_ALREADY_INITIALIZED = 0x191;

// Flags.
inline constexpr CK_FLAGS CKF_TOKEN_PRESENT = 0x1;
// Needed to create or destroy token objects; combined with CKF_SERIAL_SESSION it gives 0x2 | 0x4 =
// 0x6.
inline constexpr CK_FLAGS CKF_RW_SESSION = 0x2;
// Must be set in each C_OpenSession call, for read-only sessions too.
inline constexpr CK_FLAGS CKF_SERIAL_SESSION = 0x4;
// Has the same value as CKF_RW_SESSION but belongs to another set: it goes into
// CK_C_INITIALIZE_ARGS::flags, not into C_OpenSession.
inline constexpr CK_FLAGS CKF_OS_LOCKING_OK = 0x2;

inline constexpr CK_USER_TYPE CKU_USER = 1;

// Object classes, key types, mechanisms.
inline constexpr CK_OBJECT_CLASS CKO_DATA = 0;
inline constexpr CK_OBJECT_CLASS CKO_CERTIFICATE = 1;
inline constexpr CK_OBJECT_CLASS CKO_PUBLIC_KEY = 2;
inline constexpr CK_OBJECT_CLASS CKO_PRIVATE_KEY = 3;
inline constexpr CK_KEY_TYPE CKK_RSA = 0;
inline constexpr CK_ULONG CKC_X_509 = 0;
inline constexpr CK_MECHANISM_TYPE CKM_RSA_PKCS = 1;

// Attributes.
inline constexpr CK_ATTRIBUTE_TYPE CKA_CLASS = 0x000;
// True for an object stored on the token; an object without it ends with its session.
inline constexpr CK_ATTRIBUTE_TYPE CKA_TOKEN = 0x001;
// Objects with this set to true are visible only after the user login, so a search before it
// simply does not find them.
inline constexpr CK_ATTRIBUTE_TYPE CKA_PRIVATE = 0x002;
inline constexpr CK_ATTRIBUTE_TYPE CKA_LABEL = 0x003;
inline constexpr CK_ATTRIBUTE_TYPE CKA_APPLICATION = 0x010;
inline constexpr CK_ATTRIBUTE_TYPE CKA_VALUE = 0x011;
inline constexpr CK_ATTRIBUTE_TYPE CKA_CERTIFICATE_TYPE = 0x080;
inline constexpr CK_ATTRIBUTE_TYPE CKA_KEY_TYPE = 0x100;
// Holds the DER encoding of the name, so a search matches it byte for byte, not as text.
inline constexpr CK_ATTRIBUTE_TYPE CKA_SUBJECT = 0x101;
// By convention a key pair and its certificate share this value, which is what lets a public key
// be found from the certificate or private key.
inline constexpr CK_ATTRIBUTE_TYPE CKA_ID = 0x102;
inline constexpr CK_ATTRIBUTE_TYPE CKA_SENSITIVE = 0x103;
inline constexpr CK_ATTRIBUTE_TYPE CKA_ENCRYPT = 0x104;
inline constexpr CK_ATTRIBUTE_TYPE CKA_DECRYPT = 0x105;
inline constexpr CK_ATTRIBUTE_TYPE CKA_WRAP = 0x106;
inline constexpr CK_ATTRIBUTE_TYPE CKA_UNWRAP = 0x107;
inline constexpr CK_ATTRIBUTE_TYPE CKA_SIGN = 0x108;
inline constexpr CK_ATTRIBUTE_TYPE CKA_VERIFY = 0x10A;
// The RSA numbers, from here to CKA_COEFFICIENT, are big-endian byte strings, not CK_ULONG values.
inline constexpr CK_ATTRIBUTE_TYPE CKA_MODULUS = 0x120;
inline constexpr CK_ATTRIBUTE_TYPE CKA_PUBLIC_EXPONENT = 0x122;
inline constexpr CK_ATTRIBUTE_TYPE CKA_PRIVATE_EXPONENT = 0x123;
inline constexpr CK_ATTRIBUTE_TYPE CKA_PRIME_1 = 0x124;
inline constexpr CK_ATTRIBUTE_TYPE CKA_PRIME_2 = 0x125;
inline constexpr CK_ATTRIBUTE_TYPE CKA_EXPONENT_1 = 0x126;
inline constexpr CK_ATTRIBUTE_TYPE CKA_EXPONENT_2 = 0x127;
inline constexpr CK_ATTRIBUTE_TYPE CKA_COEFFICIENT = 0x128;

#ifdef _WIN32
#pragma pack(push, 1)
#endif

struct CK_VERSION {
  CK_BYTE major;
  CK_BYTE minor;
};

// The text fields here and in CK_TOKEN_INFO are blank-padded and carry no terminating zero, so
// they must be read by their array size.
struct CK_SLOT_INFO {
  CK_BYTE slotDescription[64];
  CK_BYTE manufacturerID[32];
  CK_FLAGS flags;
  CK_VERSION hardwareVersion;
  CK_VERSION firmwareVersion;
};

// The module fills the whole structure in the caller's memory, so its size must agree exactly: 160
// bytes packed with 4-byte CK_ULONG (96 + 44 + 4 + 16), 208 on 64-bit Unix with the tail padding.
struct CK_TOKEN_INFO {
  CK_BYTE label[32];
  CK_BYTE manufacturerID[32];
  CK_BYTE model[16];
  // The flags follow directly, so a string function would run on into them.
  CK_BYTE serialNumber[16];
  CK_FLAGS flags;
  CK_ULONG ulMaxSessionCount;
  CK_ULONG ulSessionCount;
  CK_ULONG ulMaxRwSessionCount;
  CK_ULONG ulRwSessionCount;
  CK_ULONG ulMaxPinLen;
  CK_ULONG ulMinPinLen;
  CK_ULONG ulTotalPublicMemory;
  CK_ULONG ulFreePublicMemory;
  CK_ULONG ulTotalPrivateMemory;
  CK_ULONG ulFreePrivateMemory;
  CK_VERSION hardwareVersion;
  CK_VERSION firmwareVersion;
  CK_BYTE utcTime[16];
};

// Describes a value in a template, or receives one in C_GetAttributeValue, where ulValueLen is the
// capacity going in and the length coming out. pValue is only borrowed and must stay valid during
// the call. Templates are arrays, so a wrong size would misplace every entry after the first: 24
// bytes on 64-bit Unix, 16 packed on 64-bit Windows.
struct CK_ATTRIBUTE {
  CK_ATTRIBUTE_TYPE type;
  void* pValue;
  CK_ULONG ulValueLen;
};

struct CK_MECHANISM {
  CK_MECHANISM_TYPE mechanism;
  void* pParameter;
  CK_ULONG ulParameterLen;
};

using CK_NOTIFY = CK_RV (*)(CK_SESSION_HANDLE, CK_ULONG event, void* application);
using CK_MUTEX_FN = CK_RV (*)(void* mutex);

// The mutex entries are named apart from the standard's so that no Windows
// macro of the same name (CreateMutex) can rename a field.
struct CK_C_INITIALIZE_ARGS {
  // The four mutex functions go together: either all are given or all are null.
  CK_RV (*createMutex)(void** mutex);
  CK_MUTEX_FN destroyMutex;
  CK_MUTEX_FN lockMutex;
  CK_MUTEX_FN unlockMutex;
  CK_FLAGS flags;
  void* pReserved;
};

// An entry the toolkit never calls: only its place in the list matters.
using CK_UNUSED_FN = void (*)();

// The module hands out a pointer to its own table, so the order of the entries is a binary
// contract: one entry added, dropped or moved would make every later call reach the wrong
// function. To start using an unused entry, give it its real signature in the same place.
struct CK_FUNCTION_LIST {
  // Two bytes long, so the first function pointer lies at offset 2 when packed and at offset 8 on
  // 64-bit Unix.
  CK_VERSION version;
  CK_RV (*C_Initialize)(void* initArgs);
  CK_RV (*C_Finalize)(void* reserved);
  CK_UNUSED_FN C_GetInfo;
  CK_UNUSED_FN C_GetFunctionList;
  // With slots null the module only writes the number of slots to count.
  CK_RV (*C_GetSlotList)(CK_BBOOL tokenPresent, CK_SLOT_ID* slots, CK_ULONG* count);
  CK_RV (*C_GetSlotInfo)(CK_SLOT_ID slot, CK_SLOT_INFO* info);
  CK_RV (*C_GetTokenInfo)(CK_SLOT_ID, CK_TOKEN_INFO* info);
  CK_UNUSED_FN C_GetMechanismList;
  CK_UNUSED_FN C_GetMechanismInfo;
  CK_UNUSED_FN C_InitToken;
  CK_UNUSED_FN C_InitPIN;
  CK_RV(*C_SetPIN)
  (CK_SESSION_HANDLE, const CK_BYTE* oldPin, CK_ULONG oldLen, const CK_BYTE* newPin,
   CK_ULONG newLen);
  CK_RV(*C_OpenSession)
  (CK_SLOT_ID, CK_FLAGS, void* application, CK_NOTIFY, CK_SESSION_HANDLE* session);
  CK_RV (*C_CloseSession)(CK_SESSION_HANDLE);
  CK_UNUSED_FN C_CloseAllSessions;
  CK_UNUSED_FN C_GetSessionInfo;
  CK_UNUSED_FN C_GetOperationState;
  CK_UNUSED_FN C_SetOperationState;
  // The PIN is a byte string with an explicit length and needs no terminating zero.
  CK_RV (*C_Login)(CK_SESSION_HANDLE, CK_USER_TYPE, const CK_BYTE* pin, CK_ULONG pinLen);
  CK_RV (*C_Logout)(CK_SESSION_HANDLE);
  CK_RV(*C_CreateObject)
  (CK_SESSION_HANDLE, CK_ATTRIBUTE* templ, CK_ULONG count, CK_OBJECT_HANDLE* object);
  CK_UNUSED_FN C_CopyObject;
  CK_RV (*C_DestroyObject)(CK_SESSION_HANDLE, CK_OBJECT_HANDLE);
  CK_UNUSED_FN C_GetObjectSize;
  // count is the number of entries in templ, not a size in bytes.
  CK_RV(*C_GetAttributeValue)
  (CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE* templ, CK_ULONG count);
  CK_UNUSED_FN C_SetAttributeValue;
  CK_RV (*C_FindObjectsInit)(CK_SESSION_HANDLE, CK_ATTRIBUTE* templ, CK_ULONG count);
  // Each call continues where the last one stopped; found = 0 marks the end of the search.
  CK_RV(*C_FindObjects)
  (CK_SESSION_HANDLE, CK_OBJECT_HANDLE* objects, CK_ULONG max, CK_ULONG* found);
  CK_RV (*C_FindObjectsFinal)(CK_SESSION_HANDLE);
  CK_UNUSED_FN C_EncryptInit;
  CK_UNUSED_FN C_Encrypt;
  CK_UNUSED_FN C_EncryptUpdate;
  CK_UNUSED_FN C_EncryptFinal;
  CK_UNUSED_FN C_DecryptInit;
  CK_UNUSED_FN C_Decrypt;
  CK_UNUSED_FN C_DecryptUpdate;
  CK_UNUSED_FN C_DecryptFinal;
  CK_UNUSED_FN C_DigestInit;
  CK_UNUSED_FN C_Digest;
  CK_UNUSED_FN C_DigestUpdate;
  CK_UNUSED_FN C_DigestKey;
  CK_UNUSED_FN C_DigestFinal;
  CK_RV (*C_SignInit)(CK_SESSION_HANDLE, CK_MECHANISM*, CK_OBJECT_HANDLE key);
  CK_RV(*C_Sign)
  (CK_SESSION_HANDLE, const CK_BYTE* data, CK_ULONG dataLen, CK_BYTE* signature,
   CK_ULONG* signatureLen);
  CK_UNUSED_FN C_SignUpdate;
  CK_UNUSED_FN C_SignFinal;
  CK_UNUSED_FN C_SignRecoverInit;
  CK_UNUSED_FN C_SignRecover;
  CK_RV (*C_VerifyInit)(CK_SESSION_HANDLE, CK_MECHANISM*, CK_OBJECT_HANDLE key);
  CK_RV(*C_Verify)
  (CK_SESSION_HANDLE, const CK_BYTE* data, CK_ULONG dataLen, const CK_BYTE* signature,
   CK_ULONG signatureLen);
  CK_UNUSED_FN C_VerifyUpdate;
  CK_UNUSED_FN C_VerifyFinal;
  CK_UNUSED_FN C_VerifyRecoverInit;
  CK_UNUSED_FN C_VerifyRecover;
  CK_UNUSED_FN C_DigestEncryptUpdate;
  CK_UNUSED_FN C_DecryptDigestUpdate;
  CK_UNUSED_FN C_SignEncryptUpdate;
  CK_UNUSED_FN C_DecryptVerifyUpdate;
  CK_UNUSED_FN C_GenerateKey;
  CK_UNUSED_FN C_GenerateKeyPair;
  CK_UNUSED_FN C_WrapKey;
  CK_UNUSED_FN C_UnwrapKey;
  CK_UNUSED_FN C_DeriveKey;
  CK_UNUSED_FN C_SeedRandom;
  CK_UNUSED_FN C_GenerateRandom;
  CK_UNUSED_FN C_GetFunctionStatus;
  CK_UNUSED_FN C_CancelFunction;
  CK_UNUSED_FN C_WaitForSlotEvent;
};

#ifdef _WIN32
#pragma pack(pop)
#endif

using CK_C_GetFunctionList = CK_RV (*)(CK_FUNCTION_LIST** list);
