// The token management's removals by DN: every object of this system
// (by its labels, or for the VID data objects its application) with that
// subject, on a session of their own. When no module is bound, the module
// of the driver T_OpenPkcs11Token last chose is bound first. 0 when every
// object found was destroyed (also when none was found); -1 when the token
// cannot be bound, a search fails or a destroy is refused; -1 for a DN that
// names nothing and 10002 when its Name does not encode; 40000 without a
// context.
#pragma once

#include "env/context.h"

// Logs in with pin first (its code when that fails): the "SignCert" and
// "KmCert" certificates.
int T_DeletePkcs11Cert(T_CONTEXT* ctx, const char* dn, const char* pin);
// The "SignPri.Key" and "EncPri.Key" private keys.
int T_DeletePkcs11PrivateKey(T_CONTEXT* ctx, const char* dn);
// The "SignPub" keys whose id is that of a certificate or private key of
// this system with that subject (the public keys carry no subject): call it
// before the certificates and keys are removed.
int T_DeletePkcs11PublicKey(T_CONTEXT* ctx, const char* dn);
// The private data objects of this system's application (the VID random
// values).
int T_DeletePkcs11DataObjects(T_CONTEXT* ctx);
