// Direct card access through PC/SC (the certificate-manager context's
// direct PC/SC flag): the card files of a certificate set are linear
// record files of the certificate application, addressed by short file
// identifier. Each operation opens its own connection (with a card reset)
// and closes it again.
#pragma once

#include "env/cssm_data.h"

struct T_CERTMGR_CONTEXT;

// The file's data into the caller's buffer (out->Data; out->Length is its
// capacity on the way in, the data length on the way out). 0, or -1 when a
// step fails, nothing was read or the data does not fit.
int TI_DirectReadCardFile(T_CERTMGR_CONTEXT* cm, const char* file, const char* pin, CSSM_DATA* out);
// 0; -1 when a step fails; the negative status word of a refused record.
int TI_DirectWriteCardFile(T_CERTMGR_CONTEXT* cm, const char* file, const char* pin,
                           const CSSM_DATA* data);
// The data length stored in the file's first record, or -1.
int TI_DirectReadRecordLength(T_CERTMGR_CONTEXT* cm, const char* file, const char* pin);
// 0 when the card accepts the PIN, else -1.
int TI_DirectVerifyPin(T_CERTMGR_CONTEXT* cm, const char* pin);
// 0 when a card is in the reader, else -1.
int TI_DirectCheckCard(T_CERTMGR_CONTEXT* cm);
