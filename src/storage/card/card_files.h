// The files of a certificate set on a smart card ("F303" signing key,
// "F304" signing certificate, "F305" the signing key's VID random, "F403"
// and "F404" the key-management key and certificate, and the other set
// files), read, written and cleared through the maker's library or, in
// direct mode, straight through PC/SC.
//
// Buffers: the caller owns out->Data; out->Length is its capacity on the
// way in and the data length on the way out. Data longer than the capacity
// is a failure, never copied.
#pragma once

#include "env/cssm_data.h"

struct T_CERTMGR_CONTEXT;

// 0 or -1. Library mode: the signing files through TSC_GetFileSign, the
// key-management files through TSC_GetFileKM, others through TSC_GetFile;
// when that fails (or there is no library) the file's fallback name
// ("EF03" to "EF07") is read with TSC_GetFile.
int TI_ReadCardFile(T_CERTMGR_CONTEXT* cm, int port, const char* file, const char* pin,
                    CSSM_DATA* out);
// The same selection with the Put calls; a non-negative first answer is
// returned as it is, else the fallback write's answer (-1 without a
// fallback name or library). Direct mode: the record write's answer.
int TI_WriteCardFile(T_CERTMGR_CONTEXT* cm, int port, const char* file, const char* pin,
                     const CSSM_DATA* data);
// Overwrites the file with zero bytes: as many as the card reports stored
// (direct mode) or the file's size in the set (library mode). 40000
// without a context; -1 when the size is not known or positive; else the
// write's answer.
int TI_ClearCardFile(T_CERTMGR_CONTEXT* cm, int port, const char* file, const char* pin);

// The certificate of a card served by the CryptoAPI provider "Fujitsu
// Smart Card CSP v2.0" into a new block (out->Data, T_Free by the caller).
// 0, or -1 after a message box that names the failed step. Port and PIN
// are not used.
int TI_ReadCspCardCertificate(T_CERTMGR_CONTEXT* cm, int port, int unused, const char* pin,
                              CSSM_DATA* out);
