// The recipient side of the enveloping operations: which certificate kind
// envelopes and opens, and the recipient lists made from the directory,
// from the user's own set or from certificates the page hands over.
#pragma once

#include "control/control.h"
#include "env/context.h"
#include "services/cms/named_cert.h"

// Key-management certificates and keys, or the signing ones when the
// configuration envelopes with signing certificates.
struct AxEnvelopeKind {
  int certItem;  // T_ITEM_KM_CERT or T_ITEM_SIGN_CERT
  int keyItem;   // T_ITEM_KM_KEY or T_ITEM_SIGN_KEY
  int usage;     // selection usage: 2 key management, 1 signing
};
AxEnvelopeKind AxEnvelopeKindFor(T_CONTEXT* ctx);

// A recipient list freed when the scope ends.
struct AxRecipients {
  T_CONTEXT* ctx;
  T_NAMED_CERT_ENTRY* list = nullptr;
  explicit AxRecipients(T_CONTEXT* context) : ctx(context) {}
  ~AxRecipients() { T_FreeNamedCertList(ctx, list); }
  AxRecipients(const AxRecipients&) = delete;
  AxRecipients& operator=(const AxRecipients&) = delete;
};

// The recipient's certificates of the kind (T_ITEM_KM_CERT or
// T_ITEM_SIGN_CERT): with serverCertFirst the server certificate kept with
// the product, appended under the DN; without, or when there is none, the
// directories (T_FindCerts), keeping the first one found there on the hard
// disk when the configuration asks (PKCS_ENC_SAVECERT). 0 or the search's
// code (70014 when no directory server serves the DN).
int AxFindRecipients(AxControl* c, T_CONTEXT* ctx, const char* dn, int certItem,
                     bool serverCertFirst, T_NAMED_CERT_ENTRY** list);
// The user envelopes to himself: a set chosen in the selection dialog, its
// certificate of the kind appended under its DN. 0; -1 when the choice
// ends without a set; the read's code.
int AxAppendOwnRecipient(AxControl* c, T_CONTEXT* ctx, const AxEnvelopeKind& kind,
                         T_NAMED_CERT_ENTRY** list);
// A DER certificate given as hex text, appended under its subject DN. 0;
// 110001 for text that is not hex of a certificate; 20006.
int AxAppendHexRecipient(T_CONTEXT* ctx, const char* hex, T_NAMED_CERT_ENTRY** list);
// Validates every certificate of the list for encryption. 0 or the first
// failure's code.
int AxValidateRecipients(AxControl* c, const T_NAMED_CERT_ENTRY* list);

// Keeps a recipient's certificate on the local hard disk, as the item of
// the kind in the first hard-disk folder of its CA. 0 or the code, which
// is also the last error.
int AxSaveRecipientCert(AxControl* c, const CSSM_DATA* cert, int kind);
