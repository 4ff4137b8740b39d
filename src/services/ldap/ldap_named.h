// The named lists that the collecting directory searches fill: decoded
// certificates and CRLs, each under the directory entry it came from.
#pragma once

#include "env/asn1_world.h"
#include "foundation/asn1/x509_certificate.h"

struct T_VERIFY_CONTEXT;

struct T_DIR_CERT_ENTRY {
  char* name;  // the entry's DN; null for none
  asn1::Certificate* cert;
  T_DIR_CERT_ENTRY* next;
};

struct T_DIR_CRL_ENTRY {
  char* name;
  asn1::CertificateList* crl;
  T_DIR_CRL_ENTRY* next;
};

// Appends a node with a copy of the name (a null or empty name is kept as
// null) and a deep copy of the value; 0 without change when a node already
// carries the name. 50001 for a null value or list; 20006; 10000 without
// a working world.
int TI_AddNamedCert(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* name,
                    const asn1::Certificate* cert, T_DIR_CERT_ENTRY** list);
int TI_AddNamedCrl(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* name,
                   const asn1::CertificateList* crl, T_DIR_CRL_ENTRY** list);

// Free every node with its name and value (values through the world
// given, or one of their own for a null world).
void TI_FreeNamedCrls(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, T_DIR_CRL_ENTRY* list);
void TI_FreeNamedCerts(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, T_DIR_CERT_ENTRY* list);
