// The toolkit context and the environment that hangs on it. One context per
// process; every toolkit function takes it first, stores its result code in
// it and returns the same code.
#pragma once

#include <cstdint>

#include "env/asn1_world.h"
#include "env/gpki_api.h"

struct T_VERIFY_CONTEXT;
struct T_CERTMGR_CONTEXT;
struct T_ENV;
struct T_ASN1_SESSION;

inline constexpr uint32_t T_FOLDER_SIZE = 512;
inline constexpr uint32_t T_DETAIL_TEXT_SIZE = 512;
inline constexpr uint32_t T_DETAIL_TEXT2_SIZE = 1024;

struct T_CONTEXT {
  T_VERIFY_CONTEXT* verifyCtx;
  T_CERTMGR_CONTEXT* certMgrCtx;
  T_ENV* env;
  T_ASN1_SESSION* session;
  int32_t lastError;
  char toolkitFolder[T_FOLDER_SIZE];
  // The ASN.1 codec's diagnostic or a server's text of the last failure.
  char detailText[T_DETAIL_TEXT_SIZE];
  // The directory's, the GPKI library's or the identity check's text.
  char detailText2[T_DETAIL_TEXT2_SIZE];
};

// The session marker: its presence means the environment was opened by
// T_OpenAsn1Session. The padded triple-DES decryption writes its padding
// status into the status word; nothing reads it.
struct T_ASN1_SESSION {
  T_CONTEXT* context;
  int32_t status;
};

// A node of the temporary-allocation list.
struct T_TEMP_NODE {
  void* block;
  T_TEMP_NODE* next;
};

struct T_ENV {
  T_CONTEXT* context;
  char sourcePos[256];  // "%s(%u)" of the log line being written
  char timeStamp[32];   // "[%Y-%m-%d %H:%M:%S]" of the log line being written
  uint32_t levelMask;   // log levels written; 0 = nothing
  uint32_t logFlags;
  int32_t indentDepth;  // trace depth, never below 0
  int generalLog;       // "MOVRA.log" handle; 0 = not open
  int reviewLog;        // "zezov.log" handle; 0 = not open
  int fileError;        // result of the last whole-file read or write
  T_ASN1_WORLD* world;  // the template world
  T_TEMP_NODE* tempList;
  T_GPKI_API gpki;
};
