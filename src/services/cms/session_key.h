// The buffers of the verification context that the CMS layer fills: the
// session key and IV of the last enveloping and the key parameters of the
// last decoded private key.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

struct T_VERIFY_CONTEXT;

// Wipes and frees the session key and IV.
void T_ClearSessionKey(T_VERIFY_CONTEXT* vctx);
// Frees the key parameters.
void T_ClearCMSKeyParams(T_VERIFY_CONTEXT* vctx);
// Keeps a copy of the algorithm parameters of the private key last opened
// or stored (the previous ones are wiped and freed). 0; 60000 without
// verification context (-1 without context, not stored); 60001 empty
// parameters; 20006. Stored.
int T_SetCMSKeyParams(T_CONTEXT* ctx, const CSSM_DATA* params);

struct T_CIPHER_PARAM;

// Keeps copies of a key and of an IV (may be null or empty: no IV) as the
// session key chosen on purpose, for the content cipher set now, in place
// of the pair held before. Envelopings reuse such a key while the content
// cipher stays the one it was set for (each with a fresh IV). 0; 60000 (-1
// without context, not stored); 60001 an empty key; 20006 (the held pair
// unchanged). Stored.
int T_SetSessionKey(T_CONTEXT* ctx, const CSSM_DATA* key, const CSSM_DATA* iv);

// As T_SetSessionKey, with `chosen` saying whether the key stays one set on
// purpose: 0 for the key an enveloping drew or an opening recovered, which
// is held (T_GetSessionKey hands it out) but never enveloped again.
int TI_HoldSessionKey(T_CONTEXT* ctx, const CSSM_DATA* key, const CSSM_DATA* iv, int chosen);

// Whether the context holds a session key chosen on purpose for the cipher.
bool TI_SessionKeyChosenFor(const T_VERIFY_CONTEXT* vctx, int cipher);

// For a CBC record: draws a random IV, and a random key when the record
// holds none, of the cipher's sizes, from generator 0. The drawn parts are
// new toolkit blocks put into the record (the caller wipes and frees
// them). 0; 30004 not CBC; 60004 a cipher without sizes; 30002 the
// generator failed (nothing is left drawn); 60001 no record. Stored.
int TI_GenSessionKey(T_CONTEXT* ctx, T_CIPHER_PARAM* param);
// TI_GenSessionKey for the control: the caller keeps the result with
// T_SetSessionKey.
void T_GenSymmetricKey(T_CONTEXT* ctx, T_CIPHER_PARAM* param);
