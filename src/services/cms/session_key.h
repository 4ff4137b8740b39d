// The buffers of the verification context that the CMS layer fills: the
// session key and IV of the last enveloping and the key parameters of the
// last decoded private key.
#pragma once

struct T_VERIFY_CONTEXT;

// Wipes and frees the session key and IV.
void T_ClearSessionKey(T_VERIFY_CONTEXT* vctx);
// Frees the key parameters.
void T_ClearCMSKeyParams(T_VERIFY_CONTEXT* vctx);
