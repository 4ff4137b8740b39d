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
