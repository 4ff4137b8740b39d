// A certificate found on a medium, with the texts shown for it and the
// folder and file it came from, so that a choice in a list can be turned
// back into a selected-certificate record; the node builders and finders,
// and the small certificate functions the lists share.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/x509/cert_text.h"
#include "storage/media/media_info.h"

struct T_CERTMGR_CONTEXT;
struct T_MEDIA_NODE;

struct T_CERT_NODE {
  char* subjectDn;
  char* name;   // CN of the subject, else its first OU
  char* caOrg;  // organisation of the issuer
  char validFrom[20];
  char validTo[20];
  int storeClass;
  char* folder;
  char* fileName;
  char policyOids[100];
  char holderName[100];
  char keyId[100];
  T_MEDIA_NODE* medium;
  T_CERT_NODE* next;
};

// Appends a deep copy of node (texts copied, medium pointer kept) to the
// list; a head whose subject DN is null is filled in place. 70001 a null
// head pointer or a node without subject DN; 20006 (the list unchanged).
int TI_AppendCertNode(T_CERTMGR_CONTEXT* cm, const T_CERT_NODE* node, T_CERT_NODE** head);

// Frees every node of a list with its texts.
void T_FreeCertList(T_CERTMGR_CONTEXT* cm, T_CERT_NODE* head);

// Reads the certificate of a usage (3 signing, else key management) from a
// medium and appends its node. The record is a copy of mi, or, without
// one, built from the medium node (kind, device port, PIN); a non-empty
// folder becomes its user folder. With keyCheck 1 store class 1 keeps only
// certificates whose key can be opened from the medium, store class 2 only
// those whose key cannot. orgFilter (upper case) keeps only subjects of that
// organisation. Store class 3 keeps intermediate CA certificates, 4 roots.
// A certificate that cannot be read or parsed, or that a filter drops, is
// skipped with 0. 70000; 70001 null head pointer or neither record nor
// medium; 20006.
int TI_AddCertNodeFromMedium(T_CERTMGR_CONTEXT* cm, const T_MEDIA_NODE* medium,
                             const T_MEDIA_INFO* mi, const char* folder, int usage, int storeClass,
                             int keyCheck, const char* orgFilter, T_CERT_NODE** head);

// The same for one certificate object of a PKCS#11 token (DER in cert):
// the node carries the certificate's subject key identifier, which names
// the token's objects. Store classes 3 and 4 keep CA certificates as above;
// the others only end-entity certificates. A value that is no certificate
// is skipped with 0. 70000; 70001; 20006.
int TI_AddTokenCertNode(T_CERTMGR_CONTEXT* cm, const T_MEDIA_NODE* medium, const T_MEDIA_INFO* mi,
                        const CSSM_DATA* cert, int storeClass, T_CERT_NODE** head);

// The finders return the first matching node, or null with 70001 stored for
// a null list or an empty key (0 when nothing matches).
//
// The node behind a row of a selection list: name equal; validToOrFolder
// equal to the valid-to text or the folder; caOrg equal to the node's CA
// organisation without regard to case (an empty caOrg matches any node);
// and, when given, validTo equal to the valid-to text.
T_CERT_NODE* T_FindCertNode(T_CONTEXT* ctx, const char* name, const char* validToOrFolder,
                            const char* caOrg, const char* validTo, T_CERT_NODE* list);
// Subject DN equal to dn, or beginning with it up to an RDN boundary (the
// rest of the subject starts with ","), without regard to case.
T_CERT_NODE* T_FindCertNodeByDn(T_CONTEXT* ctx, const char* dn, T_CERT_NODE* list);
// Subject DN equal to dn without regard to case, and folder equal.
T_CERT_NODE* T_FindCertNodeByDnAndFolder(T_CONTEXT* ctx, const char* dn, const char* folder,
                                         T_CERT_NODE* list);
// Holder name equal without regard to case.
T_CERT_NODE* T_FindCertNodeByName(T_CONTEXT* ctx, const char* holderName, T_CERT_NODE* list);

// 2 for an end-entity certificate (no basic-constraints text, or one
// without the CA subject type), 0 for a root (subject equals issuer), 1 for
// an intermediate CA. 0; 70001 null record or output.
int T_GetCertStoreClass(T_CERTMGR_CONTEXT* cm, const T_CERT_TEXT_INFO* cert, int* cls);

// 3 when the key-usage text names digitalSignature, else 4. 0; 70001 an
// empty text or null output. Stored.
int T_GetKeyUsageKind(T_CONTEXT* ctx, const char* keyUsageText, int* usage);

// The order of two certificate time texts as times: -1, 0 or 1 (a below,
// equal to or above b); 70001 when either is missing, empty or malformed.
int T_CompareTimeText(T_CONTEXT* ctx, const char* a, const char* b);

// T_GetCertKeyAlgorithm under the storage layer's name.
int T_GetCertAlgorithm(T_CONTEXT* ctx, const CSSM_DATA* certificate, int kind, int* code,
                       int* curve, CSSM_DATA* parameters);

// Where the node builders take the holder name (the real name of the
// certificate's identity data) from: the identity-check layer installs its
// reader (name: a buffer of 100 bytes; 0 when a name was written). Without
// a reader the holder name stays empty.
using T_HOLDER_NAME_READER = int (*)(T_CONTEXT* ctx, const CSSM_DATA* cert, char* name);
void TI_SetHolderNameReader(T_HOLDER_NAME_READER reader);
