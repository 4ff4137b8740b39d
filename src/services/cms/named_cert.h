// Lists of named certificates: the recipients of an enveloping and the
// results of the storage searches. Every node owns copies of its name and
// certificate.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

struct T_NAMED_CERT_ENTRY {
  char* name;  // null when none was given
  CSSM_DATA cert;
  T_NAMED_CERT_ENTRY* next;
};

// Adds a copy of the certificate (and of the name, when not empty) to the
// list at *list: an empty list gets its first node, a first node without
// a certificate is filled, else a node goes at the end. 0; 60000 no
// context (not stored); 60001 an empty certificate or no list pointer;
// 20006 (the list unchanged). Stored.
int T_AppendNamedCert(T_CONTEXT* ctx, const char* name, const CSSM_DATA* cert,
                      T_NAMED_CERT_ENTRY** list);
// The first node whose name equals the given one (letter case counts);
// null for an empty name or when none does. The node stays the list's.
T_NAMED_CERT_ENTRY* T_FindNamedCert(T_CONTEXT* ctx, const char* name, T_NAMED_CERT_ENTRY* list);
// Frees every node with its name and certificate.
void T_FreeNamedCertList(T_CONTEXT* ctx, T_NAMED_CERT_ENTRY* list);
