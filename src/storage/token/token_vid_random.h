// The VID random value of a certificate set on a PKCS#11 token: a private
// data object labelled "R4VID=" and the set's id as lower-case hex, on the
// process-wide token binding. Both log in first and return the login's code
// when it fails; 40000 without a context.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

// Creates the data object holding random for the set id. -1 when the id
// is empty or the token refuses the object.
int TI_WritePkcs11VidRandom(T_CONTEXT* ctx, const char* pin, const void* unused,
                            const CSSM_DATA* id, const CSSM_DATA* random);
// The value of the data object of the set whose id is the hex text in
// idText, into out (a new block; out->Data must be null). -1 when the text
// is empty or no such object is readable.
int T_ReadPkcs11VidRandom(T_CONTEXT* ctx, const char* pin, const void* unused,
                          const CSSM_DATA* idText, CSSM_DATA* out);
