// The lists of the OCSP client: certificates asked, and the results.
#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "services/ocsp/ocsp_client.h"

namespace {

constexpr int kErrEmptyCert = 60001;

// Takes the length with its terminator, so memcpy brings the closing NUL along. Null comes back
// when the allocation fails.
char* copy_text(T_CONTEXT* ctx, const char* text) {
  const std::size_t n = std::strlen(text);
  auto* out = static_cast<char*>(T_Alloc(ctx, 1, static_cast<uint32_t>(n + 1)));
  if (out != nullptr) std::memcpy(out, text, n + 1);
  return out;
}

// An entry without a name matches nothing, not even a null name, so unnamed certificates are
// appended each time they are added.
bool named(const T_OCSP_CERT_ENTRY* e, const char* name) {
  return e->name != nullptr && name != nullptr && std::strcmp(e->name, name) == 0;
}

}  // namespace

int T_AddOcspCert(T_CONTEXT* ctx, const char* name, const CSSM_DATA* cert,
                  T_OCSP_CERT_ENTRY** list) {
  if (cert == nullptr || cert->Data == nullptr || cert->Length == 0)
    return TI_SetResult(ctx, kErrEmptyCert);
  if (list == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  // tail points at the link to fill, first the caller's head pointer and then a next field, so an
  // empty list needs no case of its own. A name already listed ends the walk with T_OK and keeps
  // the certificate stored first.
  T_OCSP_CERT_ENTRY** tail = list;
  for (; *tail != nullptr; tail = &(*tail)->next)
    if (named(*tail, name)) return TI_SetResult(ctx, T_OK);
  auto* node = static_cast<T_OCSP_CERT_ENTRY*>(T_Alloc(ctx, 1, sizeof(T_OCSP_CERT_ENTRY)));
  auto* data = static_cast<CSSM_DATA*>(T_Alloc(ctx, 1, sizeof(CSSM_DATA)));
  auto* bytes = static_cast<uint8_t*>(T_Alloc(ctx, 1, cert->Length));
  char* copied = name != nullptr ? copy_text(ctx, name) : nullptr;
  // The node is linked only after all blocks exist, so a failure leaves the caller's list as it
  // was.
  if (node == nullptr || data == nullptr || bytes == nullptr || (name != nullptr && !copied)) {
    T_Free(ctx, node);
    T_Free(ctx, data);
    T_Free(ctx, bytes);
    T_Free(ctx, copied);
    return TI_SetResult(ctx, T_ERR_MEMORY);
  }
  std::memcpy(bytes, cert->Data, cert->Length);
  *data = CSSM_DATA{cert->Length, bytes};
  *node = T_OCSP_CERT_ENTRY{copied, data, 0, nullptr};
  *tail = node;
  return TI_SetResult(ctx, T_OK);
}

int T_FreeOcspCertList(T_CONTEXT* ctx, T_OCSP_CERT_ENTRY* list) {
  while (list != nullptr) {
    // next is read before the node that holds it is freed.
    T_OCSP_CERT_ENTRY* next = list->next;
    if (list->cert != nullptr) T_Free(ctx, list->cert->Data);
    T_Free(ctx, list->cert);
    T_Free(ctx, list->name);
    T_Free(ctx, list);
    list = next;
  }
  return T_OK;
}

// copy_single also uses this for a single node it has not yet handed over.
void T_FreeOcspSingleResponses(T_CONTEXT* ctx, T_OCSP_SINGLE_RESPONSE* list) {
  while (list != nullptr) {
    T_OCSP_SINGLE_RESPONSE* next = list->next;
    T_Free(ctx, list->hashAlgorithm.value);
    T_Free(ctx, list->issuerNameHash.Data);
    T_Free(ctx, list->issuerKeyHash.Data);
    T_Free(ctx, list->serial);
    T_Free(ctx, list);
    list = next;
  }
}
