// The CMS options and buffers of the verification context as the control
// and the certificate services set and read them: digest and content
// cipher codes, the three inclusion options and OAEP, the session key and
// IV of the last enveloping, and the key parameters of the last decoded
// private key.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

// The digest code and the content cipher code change only when the value
// given is above 0; the certificate-path, content and ContentInfo options
// are set as given. 0; 60000 without a context (not stored) or without a
// verification context (stored).
int T_SetCMSOptions(T_CONTEXT* ctx, int digestAlg, int contentCipher, int certInclusion,
                    int contentInclusion, int contentInfoWrap);
// As T_SetCMSOptions, and the OAEP option (nonzero: RSA-OAEP key transport)
// as given.
int T_SetCMSOptionsEx(T_CONTEXT* ctx, int digestAlg, int contentCipher, int certInclusion,
                      int contentInclusion, int contentInfoWrap, int oaep);
// Reads back the digest code, the content cipher code and the three
// options into the pointers that are given. 0; 60000.
int T_GetCMSOptions(T_CONTEXT* ctx, int* digestAlg, int* contentCipher, int* certInclusion,
                    int* contentInclusion, int* contentInfoWrap);

// Copies of the held session key and IV into new blocks, for each output
// that is given; the caller wipes and frees them. 0; 30034 when an
// asked-for value is not held (that output stays empty); 20006; 60000.
int T_GetSessionKey(T_CONTEXT* ctx, CSSM_DATA* key, CSSM_DATA* iv);
// Points *out at the held key-parameter buffer (no copy: the caller must
// not free it); *out unchanged when none is held. 0; 60000.
int T_GetCMSKeyParams(T_CONTEXT* ctx, CSSM_DATA* out);
