/*
 * Keeps a linked chain of certificates, each node with an optional CRL, and converts nodes to and
 * from decoded ASN.1 values. The chain stores its own copies of names and data, made by copy_text
 * and TI_CopyDataRecord, so callers keep what they pass in. When entries are added, a certificate
 * goes into one node and the CRL given with it into the node before. The indexed functions find
 * their node through TI_ChainNode; decoding reads its stored bytes, and updating replaces them and
 * marks them as fetched.
 */
#include "services/validate/cert_chain.h"

#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/glue.h"
#include "foundation/asn1/pdu_numbers.h"
#include "storage/config/verify_context.h"

namespace {

bool has_data(const CSSM_DATA* d) { return d != nullptr && d->Data != nullptr && d->Length != 0; }

// Null comes back both for a null text and for a failed allocation, so a caller that must tell
// them apart checks the text first, as fill_cert does.
char* copy_text(T_CONTEXT* ctx, const char* text) {
  if (text == nullptr) return nullptr;
  const std::size_t n = std::strlen(text);
  auto* out = static_cast<char*>(T_Alloc(ctx, 1, static_cast<uint32_t>(n + 1)));
  if (out != nullptr) std::memcpy(out, text, n + 1);
  return out;
}

// The node takes name (when it has none) and the certificate.
int fill_cert(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* node, const char* name, const CSSM_DATA* cert,
              int fetched) {
  // A name the node already has is kept, even if the new certificate comes with another one.
  if (node->certName == nullptr && name != nullptr) {
    node->certName = copy_text(ctx, name);
    if (node->certName == nullptr) return T_ERR_MEMORY;
  }
  // The callers make sure that the node has no certificate data yet, because the old pointer is
  // overwritten here.
  node->cert = TI_CopyDataRecord(ctx, cert);
  if (node->cert == nullptr) return T_ERR_MEMORY;
  if (fetched != 0) node->certFetched = 1;
  return 0;
}

// The node takes the CRL when it has none.
int fill_crl(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* node, const char* crlName, const CSSM_DATA* crl,
             int fetched) {
  // A missing CRL and a node that already has one both count as success; the first CRL stays.
  if (!has_data(crl) || node->crl != nullptr) return 0;
  node->crl = TI_CopyDataRecord(ctx, crl);
  if (node->crl == nullptr) return T_ERR_MEMORY;
  // The name goes with the CRL, so an older one is replaced, unlike certName in fill_cert.
  T_Free(ctx, node->crlName);
  node->crlName = copy_text(ctx, crlName);
  if (fetched != 0) node->crlFetched = 1;
  return 0;
}

// Copies before it frees: if the allocation fails, the slot keeps its old record, and encoded may
// even point into that record.
int replace(T_CONTEXT* ctx, CSSM_DATA** slot, const T_ASN1_BUFFER& encoded) {
  CSSM_DATA view{encoded.length, encoded.value};
  CSSM_DATA* copy = TI_CopyDataRecord(ctx, &view);
  if (copy == nullptr) return T_ERR_MEMORY;
  TI_FreeDataRecord(ctx, *slot);
  *slot = copy;
  return 0;
}

// Shared by the certificate and CRL updates; isCert picks the slot and the fetched flag, while pdu
// and encodeError must match the type of value.
template <class T>
int update_node(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const T* value,
                T_CERT_CHAIN_NODE* chain, int i, int pdu, int encodeError, bool isCert) {
  T_CONTEXT* ctx = vctx != nullptr ? vctx->owner : nullptr;
  if (value == nullptr || chain == nullptr) return TI_SetResult(ctx, 50025);
  T_CERT_CHAIN_NODE* node = TI_ChainNode(chain, i);
  // An index outside the chain returns -1 without storing a result in the context, unlike the
  // other failures here.
  if (node == nullptr) return -1;
  int rc = 0;
  if (!value->raw.bytes.empty()) {
    // The bytes the value was decoded from: a re-encoding could differ from
    // what the signature covers.
    T_ASN1_BUFFER original{static_cast<uint32_t>(value->raw.bytes.size()),
                           const_cast<uint8_t*>(value->raw.bytes.data())};
    rc = replace(ctx, isCert ? &node->cert : &node->crl, original);
  } else {
    T_ASN1_BUFFER encoded{0, nullptr};
    if (T_EncodeAsn1(ctx, world, pdu, value, &encoded) != 0) return TI_SetResult(ctx, encodeError);
    rc = replace(ctx, isCert ? &node->cert : &node->crl, encoded);
    // replace made its own copy, so the encoder's buffer is released whether or not that
    // succeeded.
    T_FreeAsn1Buffer(ctx, world, encoded.value);
  }
  if (rc != 0) return TI_SetResult(ctx, rc);
  (isCert ? node->certFetched : node->crlFetched) = 1;
  return 0;
}

}  // namespace

// Returns a record with its own data block, or null with nothing left allocated. data itself must
// not be null.
CSSM_DATA* TI_CopyDataRecord(T_CONTEXT* ctx, const CSSM_DATA* data) {
  auto* out = static_cast<CSSM_DATA*>(T_Alloc(ctx, 1, sizeof(CSSM_DATA)));
  if (out == nullptr) return nullptr;
  // The extra byte makes the size nonzero for empty data; Length does not count it.
  out->Data = static_cast<uint8_t*>(T_Alloc(ctx, 1, data->Length + 1));
  if (out->Data == nullptr) {
    T_Free(ctx, out);
    return nullptr;
  }
  if (data->Length != 0) std::memcpy(out->Data, data->Data, data->Length);
  out->Length = data->Length;
  return out;
}

// Appends a certificate and gives the CRL to the node that was last before the call. With A and B
// in the chain, adding C with a CRL gives A, B, C and puts the CRL on B. With no certificate, only
// the CRL is stored, on the last node.
int T_AddCertChainEntry(T_CONTEXT* ctx, const char* name, const char* crlName,
                        const CSSM_DATA* cert, const CSSM_DATA* crl, int fetched,
                        T_CERT_CHAIN_NODE* chain) {
  if (name == nullptr || chain == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  T_CERT_CHAIN_NODE* last = chain;
  while (last->next != nullptr) last = last->next;
  int rc = 0;
  // The first certificate fills the caller's head node and adds no new one. There is no node
  // before it, so a CRL passed along is not stored.
  if (!has_data(chain->cert)) {
    if (has_data(cert)) rc = fill_cert(ctx, chain, name, cert, fetched);
    return TI_SetResult(ctx, rc);
  }
  if (has_data(cert)) {
    auto* node = static_cast<T_CERT_CHAIN_NODE*>(T_Alloc(ctx, 1, sizeof(T_CERT_CHAIN_NODE)));
    if (node == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
    // Linked before it is filled, so after a failed fill the node still belongs to the chain and
    // is not lost.
    last->next = node;
    rc = fill_cert(ctx, node, name, cert, fetched);
  }
  if (rc == 0) rc = fill_crl(ctx, last, crlName, crl, fetched);
  return TI_SetResult(ctx, rc);
}

// Works like T_AddCertChainEntry on a node whose successor already exists: the certificate goes to
// the successor, the CRL to the node itself. Data already in place is kept without an error.
int TI_SetChainNextEntry(T_CONTEXT* ctx, const char* name, const char* crlName,
                         const CSSM_DATA* cert, const CSSM_DATA* crl, int fetched,
                         T_CERT_CHAIN_NODE* node) {
  if (node == nullptr || node->next == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  int rc = 0;
  if (!has_data(node->next->cert) && has_data(cert))
    rc = fill_cert(ctx, node->next, name, cert, fetched);
  if (rc == 0) rc = fill_crl(ctx, node, crlName, crl, fetched);
  return TI_SetResult(ctx, rc);
}

// Counts nodes, not certificates: a head that is still empty gives 1. A null chain gives -1, so 0
// is not a possible result.
int TI_GetChainLength(T_VERIFY_CONTEXT*, const T_CERT_CHAIN_NODE* chain) {
  if (chain == nullptr) return -1;
  int n = 0;
  for (; chain != nullptr; chain = chain->next) ++n;
  return n;
}

T_CERT_CHAIN_NODE* TI_ChainNode(T_CERT_CHAIN_NODE* chain, int i) {
  for (; chain != nullptr && i > 0; --i) chain = chain->next;
  // The index starts at 0. A negative one skips the loop and gives null here; one past the end
  // gives null because chain has run out.
  return i == 0 ? chain : nullptr;
}

int TI_DecodeChainNode(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, T_CERT_CHAIN_NODE* chain, int i,
                       asn1::Certificate** cert, asn1::CertificateList** crl, int* fetched) {
  T_CONTEXT* ctx = vctx != nullptr ? vctx->owner : nullptr;
  T_CERT_CHAIN_NODE* node = TI_ChainNode(chain, i);
  // These checks come before the outputs are cleared, so on this failure *cert and *crl keep their
  // old values.
  if (node == nullptr || cert == nullptr || !has_data(node->cert)) return TI_SetResult(ctx, 50025);
  *cert = nullptr;
  if (crl != nullptr) *crl = nullptr;
  const int certPdu = asn1::pdu::kCertificate;
  const T_ASN1_BUFFER certIn{node->cert->Length, node->cert->Data};
  void* value = nullptr;
  if (T_DecodeDerOrBase64(ctx, world, &certPdu, &certIn, &value) != 0)
    return TI_SetResult(ctx, T_ERR_CERT_DECODE);
  *cert = static_cast<asn1::Certificate*>(value);
  if (fetched != nullptr) *fetched = node->certFetched;
  // A node without a CRL is not an error: *crl stays null and the call succeeds.
  if (crl != nullptr && has_data(node->crl)) {
    const int crlPdu = asn1::pdu::kCertificateList;
    const T_ASN1_BUFFER crlIn{node->crl->Length, node->crl->Data};
    void* list = nullptr;
    if (T_DecodeDerOrBase64(ctx, world, &crlPdu, &crlIn, &list) != 0) {
      // The caller gets both values or neither, so the certificate already decoded is freed when
      // the CRL fails.
      T_FreeAsn1Value(ctx, world, certPdu, *cert);
      *cert = nullptr;
      return TI_SetResult(ctx, 50026);
    }
    *crl = static_cast<asn1::CertificateList*>(list);
  }
  // Success returns 0 without storing a result in the context. The decoded values now belong to
  // the caller, to be freed in the same world.
  return 0;
}

int TI_UpdateChainNodeCert(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world,
                           const asn1::Certificate* cert, T_CERT_CHAIN_NODE* chain, int i) {
  return update_node(vctx, world, cert, chain, i, asn1::pdu::kCertificate, 50003, true);
}

int TI_UpdateChainNodeCrl(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world,
                          const asn1::CertificateList* crl, T_CERT_CHAIN_NODE* chain, int i) {
  return update_node(vctx, world, crl, chain, i, asn1::pdu::kCertificateList, 50004, false);
}
