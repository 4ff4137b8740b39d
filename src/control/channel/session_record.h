// The session key of the encrypted channel as one process holds it, and the
// shared record through which the page's process and the second instance's
// process hand it over: 1300 bytes, the key text at 0 (264 bytes), the
// cipher name at 264 (10 bytes) and the server's URL at 274 (1026 bytes),
// each zero-terminated.
#pragma once

#include <cstddef>

#include "control/control.h"

inline constexpr std::size_t AX_SESSION_KEY_TEXT_SIZE = 260;
inline constexpr std::size_t AX_SESSION_RECORD_SIZE = 1300;
inline constexpr char AX_SESSION_RECORD_NAME[] = "QM_SHAREDMEMORY";

// The process's session key text (Base64 of key and IV; empty at start).
const char* AxSessionKeyText();
// Replaces it (null: empty), wiping the old one; cut to 259 characters.
void AxSetSessionKeyText(const char* text);

// Publishes the process's key text with the object's channel cipher and
// URL. 0; -1 when the record cannot be made (nothing published).
int AxPutSessionKey(AxControl* c);
// Reads the record into the process's key text and the object's channel
// cipher and URL; nothing changes when there is no record.
void AxGetSessionKey(AxControl* c);
// Drops the process's view of the record (tests; the end of the process).
void AxReleaseSessionRecord();
