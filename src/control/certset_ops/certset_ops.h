// The operations on one chosen certificate set (a selected-certificate
// record): changing the password of its private keys, deleting it, copying
// it to another medium, converting it to and from a PKCS#12 file, and the
// notice that its password is old. The certificate manager runs them from
// its buttons; the control's transfer methods run copy and conversion.
// Each that takes msg fills it (AX_OP_MESSAGE_SIZE bytes) on failure.
#pragma once

#include <ctime>
#include <string>

#include "env/context.h"
#include "storage/media/media_info.h"

// Re-protects the signing and the key-management key of the set under a new
// password. Missing or empty passwords are asked in the password-change
// dialog. Both keys are re-encrypted in memory first, then written, each
// through a temporary file and a rename; when the second write fails the
// first key is written back as it was, so a failed change leaves the old
// password opening both keys. 0 (also when the set holds no key); -1 with a
// text in msg otherwise (the code stays in the context).
int AxChangeCertPassword(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int usage, int storeClass,
                         const char* oldPwd, const char* newPwd, char* msg);

// Deletes the set of a store class after the question (confirm 1). Own
// certificates (class 1) are deleted only after their owner proved the set
// is theirs: the PIN on a security token, the password that opens the
// signing key elsewhere. 0; -1 for null arguments or a cancel; the code of
// the first step or delete that failed. msg receives the library message of
// the context's code.
int AxDeleteCert(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int usage, int storeClass, int confirm,
                 char* msg);

// Copies the set of certificate item 3 or 4 (with its key, R and CA
// certificates, then the key-management set) to a medium the user chooses.
// 0; -1 for null arguments or when the user cancelled (msg says so); a
// library or control code otherwise, with a text in msg.
int AxCopyCertset(T_CONTEXT* ctx, T_MEDIA_INFO* src, int item, int storeClass, char* msg);

// Exports the chosen set into a PKCS#12 file, or imports one onto a medium
// named in the conversion dialog. 0; -1 for null arguments or when the user
// cancelled; a library or control code otherwise, with a text in msg.
int AxConvertCertset(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int item, int storeClass, int rowChosen,
                     char* msg);

// The notice about an old password, from the key file's modification time
// (the time of its last password change). 0 (a notice may have been
// shown); -1 without a context; 20007 no file name; 20001 no such file;
// 20000 its time cannot be read (the last three stored).
int AxWarnPasswordAge(T_CONTEXT* ctx, const char* keyFile, int validDays, int alarmDays);

// The notice's text for a change at `changed` seen at `now`; empty before
// the warning starts. Times are formatted in local time.
std::string AxPasswordAgeText(time_t changed, time_t now, int validDays, int alarmDays);
