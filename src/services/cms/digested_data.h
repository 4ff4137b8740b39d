// CMS digested data: the content with its digest under the digest code of
// the verification context (T_SetCMSOptions), checked and taken apart.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

// The DER message in *out (a ContentInfo unless wrapping is off): version
// 0, the digest identifier with NULL parameters, the data content type
// with the content when content inclusion is on, and the digest. 0; 60000
// no context (not stored) or verification context; 60001 no content or
// output; 10000; 60006 the digest failed; 60003 a digest code other than
// MD5, SHA-1, HAS-160 and SHA-256; 10001; 20006. Stored.
int T_GenDigestedData(T_CONTEXT* ctx, const CSSM_DATA* content, CSSM_DATA* out);
// 0 when the message's digest is the digest of its content, or of the
// detached content given when the message carries none. 60000; 60001 an
// empty message; 60012 another content type; 60013; 10002; 60018 no
// content anywhere; 60004 an unknown digest; 60006; 60019 no digest value;
// 60020 another digest (length or bytes). Stored.
int T_VerifyDigestedData(T_CONTEXT* ctx, const CSSM_DATA* message, const CSSM_DATA* content);
// The message's content in *out. 0; 60000; 60001; 60012; 60013; 10002;
// 60019 a detached message; 20006. Stored.
int T_GetDigestedDataContent(T_CONTEXT* ctx, const CSSM_DATA* message, CSSM_DATA* out);
