// The national root CA's certificate on this machine: where it comes from
// (the local root-CA store of the hard disk, the CA bundle file in the
// Windows folder, the root CA's directory entry), the user's fingerprint
// confirmation, and the stores of root and intermediate CA certificates
// with their look-ups and removals.
//
// Whatever these functions hand out or store as a root is a trust anchor:
// a self-issued certificate whose signature verifies under its own key.
// Anything else is passed over (a source gives -1, a store refuses it).
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "storage/media/cert_node.h"
#include "storage/media/media_info.h"

struct T_CERTMGR_CONTEXT;

// Sources of T_GetRootCert.
inline constexpr int T_ROOT_FROM_STORE = 1;
inline constexpr int T_ROOT_FROM_BUNDLE = 2;     // "yessignCA.pub" in the Windows folder
inline constexpr int T_ROOT_FROM_DIRECTORY = 4;  // any other value too

// Result codes of the confirmation box.
inline constexpr int T_ERR_ROOT_NO_CERT = 70015;     // null or empty certificate
inline constexpr int T_ERR_ROOT_NO_SUMMARY = 50049;  // the summary text cannot be made

// The root CA certificate from a source into out (T_Free by the caller);
// keyAlg (7 RSA, 9 KCDSA, 12 EC) chooses among the certificates of the
// local store. 0; -1 when no certificate was obtained (the failing step's
// code stays in the context where it stores one); 70000 without a context
// or without its verification or certificate-manager context (stored then);
// 70001 a null out; 20006.
int T_GetRootCert(T_CONTEXT* ctx, int keyAlg, int location, CSSM_DATA* out);

// The root certificate of the CA of a selected record: from the store, the
// record's own file; from the bundle as T_GetRootCert; from the directory,
// the entry named by the record's user folder (host and port of the root CA
// record). keyAlg is not used. Results as T_GetRootCert (70001 also for a
// null record).
int T_GetRootCertOfCa(T_CONTEXT* ctx, int keyAlg, int location, const T_MEDIA_INFO* rec,
                      CSSM_DATA* out);

// Asks the user, through the storage layer's question seam
// (user_question.h), whether the certificate's fingerprint matches the
// published one. 0 when the answer is Yes, -1 for any other answer; 70000
// without a context; 70015 a null or empty certificate (nothing asked);
// 50049 when no summary can be made. Stored.
int T_ShowBoxCheckValidRootCert(T_CONTEXT* ctx, const CSSM_DATA* cert);

// Stores a root CA certificate in the root-CA store of the hard disk (an
// RSA root under "<key id>_<decimal serial>.der", another under "<CN>.der"
// when its CN can be a file name) and a second copy under the key-and-serial
// name in the folder "KISA" below the hard disk's path. 0; 70000 (stored)
// without certificate-manager context or for a null or empty certificate;
// 50008 a certificate that is no self-signed root; the codes of the hard
// disk medium and of the printable record; the first write failure.
int T_SaveRootCert(T_CONTEXT* ctx, const CSSM_DATA* cert);

// Stores an intermediate CA certificate in the CA store of the hard disk
// ("<key id>_<decimal serial>.der"; government-PKI subjects below
// "C:\GPKI"). 0; 70000 as above; the codes of the printable record, of the
// hard disk medium and of the write. Stored.
int T_SaveCaCert(T_CONTEXT* ctx, const CSSM_DATA* cert);

// The certificate of store class storeClass (3 CA, 4 root) on the hard disk
// whose subject DN equals dn without regard to ASCII case. 0; -1 none;
// 70000; 70001 a null dn or out; 20006.
int T_GetCaCertByName(T_CONTEXT* ctx, const char* dn, int storeClass, CSSM_DATA* out);

// Deletes the first stored root certificate with the key algorithm; the
// second form only one whose subject DN equals dn exactly. Nothing happens
// without a context or when no stored root matches.
void T_DeleteRootCert(T_CONTEXT* ctx, int keyAlg);
void T_DeleteRootCertOfCa(T_CONTEXT* ctx, const char* dn, int keyAlg);

// 1 when the certificate (DER or Base64) is a trust anchor as above, else
// 0. Stores nothing.
int TI_IsSelfSignedRoot(T_CONTEXT* ctx, const CSSM_DATA* cert);

// The first certificate of a listing with the key algorithm (a node whose
// certificate cannot be read or whose algorithm is unknown is passed over),
// and the first whose subject DN equals dn without regard to ASCII case.
// 0; -1 none; 70001 a null list, a negative keyAlg or a null dn; 20006.
int TI_FindRootCertByKeyAlg(T_CERTMGR_CONTEXT* cm, int keyAlg, const T_CERT_NODE* list,
                            CSSM_DATA* out);
int TI_FindCaCertByDn(T_CERTMGR_CONTEXT* cm, const char* dn, const T_CERT_NODE* list,
                      CSSM_DATA* out);
