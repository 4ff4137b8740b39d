// The validation step of the control's operations: a certificate (given,
// or read from a selected set) validated with the configured method, a
// recipient list, the OCSP status of a set's certificate, and the check of
// a government certificate through the validation server.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "services/cms/named_cert.h"
#include "storage/media/media_info.h"

// Validates cert, or without it the item (3 signing, 4 key management) of
// the store class read from rec's medium. 0 valid; -1 no context, neither
// certificate nor record, or the password prompt cancelled; else the code
// of the failing step.
int AxVerifyCert(T_CONTEXT* ctx, const CSSM_DATA* cert, T_MEDIA_INFO* rec, int item,
                 int storeClass);
// AxVerifyCert for every node that holds a certificate, in list order. 0;
// the first failure; -1 no context or list.
int AxVerifyCertList(T_CONTEXT* ctx, const T_NAMED_CERT_ENTRY* list, int item, int storeClass);
// The OCSP status of rec's certificate: 0 valid; 1 not valid; -1 null
// arguments or the password prompt cancelled; the code of a failed read,
// decode, issuer name or CA match. The verification context's method stays
// OCSP afterwards.
int AxVerifyCertForOcsp(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int item, int storeClass);
// A government certificate checked through the validation server whose
// key-management certificate the configuration names. 0 valid; 110001 no
// server named; the search's or the check's code, with the library's text
// in errText (1024 bytes) when given.
int AxVerifyCertByIvs(T_CONTEXT* ctx, const CSSM_DATA* cert, char* errText);
