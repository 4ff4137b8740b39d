// The control's result codes and their texts. Operations leave their code
// in the object's last error; the page reads it with GetErrorCode and the
// text with GetErrorContent.
#pragma once

#include "control/control.h"

inline constexpr int AXERR_OK = 0;
inline constexpr int AXERR_USER_CANCEL = -1;
inline constexpr int AXERR_NOT_INITIALIZED = -2;
inline constexpr int AXERR_CUSTOM = 110000;
inline constexpr int AXERR_INVALID_INPUT = 110001;
inline constexpr int AXERR_SMARTCARD_PCSC = 110002;
inline constexpr int AXERR_SMARTCARD_NOT_READY = 110003;
inline constexpr int AXERR_USBKEY_NOT_READY = 110004;
inline constexpr int AXERR_REMOVABLE_NOT_READY = 110005;
inline constexpr int AXERR_CERT_SELECT_CANCEL = 110007;
inline constexpr int AXERR_IDNUMBER_CANCEL = 110008;
inline constexpr int AXERR_BAD_PKI_TYPE = 110009;
inline constexpr int AXERR_BAD_PBE_ALGORITHM = 110010;
inline constexpr int AXERR_PASSWORD_3_FAILURES = 110011;
inline constexpr int AXERR_DN_MISMATCH = 110012;
inline constexpr int AXERR_NO_STORED_PASSWORD = 110013;
inline constexpr int AXERR_HASH_MISMATCH = 110019;
// A set was issued and stored but its confirmation did not reach the CA.
inline constexpr int AXERR_CERT_CONF_FAILED = 110031;
// Ten wrong passwords in a row: the set serves this page object no more.
inline constexpr int AXERR_SET_LOCKED = 110040;

// The object's last error code.
int AxGetErrorCode(AxControl* c);
// The text of the object's last error code (code page 949): toolkit codes
// (1 to 109999) read the toolkit's message of the context's last code
// (null without a context); the control's own codes their fixed texts; every
// other code "알 수 없는 에러가 발생했습니다.". The text lives in one
// process-wide buffer, valid until the next call.
const char* AxGetErrorContent(AxControl* c);

// What an operation does without a toolkit context: shows "라이브러리를
// 초기화 할 수 없습니다. ..." (caption "경 고") and stores -2. Returns -2.
int AxReportNoContext(AxControl* c);
// The answer of an operation that is not written yet: -2 as above without a
// context, else 110000 with the custom text cleared. Returns the code; a
// null control only gives it.
int AxOperationNotBuilt(AxControl* c);
