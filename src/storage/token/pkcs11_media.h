// The PKCS#11 token as a medium (kind 6) on the process-wide binding:
// items 1 and 2 are the private-key objects (found, never read out: the
// key stays on the token), items 3 and 4 the certificates with their
// public keys. The record's PIN logs in, its user folder is the subject,
// its token object the set's id. A wrong or locked PIN gives 130007 or
// 130009; a refused call 40002; other failures their own codes.
#pragma once

#include "env/context.h"
#include "storage/media/cert_node.h"
#include "storage/media/media_backend.h"

const T_MEDIA_BACKEND& TI_Pkcs11MediaBackend();

// Offers the value of every object on the bound token that the session
// can see and that is at least 30 bytes long to TI_AddTokenCertNode, which
// keeps the certificates of the store class. usage and caFilter are not
// applied here. 0; 40000 without a context; 40002 when no token is bound;
// -1 when the search fails; the node builder's codes.
int TI_ReadPkcs11CertList(T_CONTEXT* ctx, T_MEDIA_NODE* node, T_MEDIA_INFO* mi, int storeClass,
                          int usage, const char* caFilter, T_CERT_NODE** list);
// Installs the listing above for the certificate lists (TI_SetTokenCertLister).
void TI_InstallPkcs11CertLister();
