// The hash registry: the nine descriptors, their shared slots and the
// look-up.

#include <cstdlib>

#include "cipher/csp/digest_service.h"
#include "cipher/csp/registry.h"
#include "cipher/digest/has160.h"
#include "cipher/digest/md2.h"
#include "cipher/digest/md4.h"
#include "cipher/digest/md5.h"
#include "cipher/digest/ripemd160.h"
#include "cipher/digest/sha1.h"
#include "cipher/digest/sha256.h"
#include "cipher/digest/sha512.h"
#include "plat/secure.h"

namespace {

// The contexts overlap, so one allocation of fixed size serves any digest. The union does not
// record which member is in use; HashState's digestId does that.
union HashRecord {
  MD2_CTX md2;
  MD4_CTX md4;
  MD5_CTX md5;
  SHA1_CTX sha1;
  RIPEMD160_CTX ripemd160;
  HAS160_CTX has160;
  SHA256_CTX sha256;
  SHA512_CTX sha512;
};

// What HASH_CspInit allocates: one record for every digest, tagged with the
// digest it was started for, so a slot handed another id refuses it.
struct HashState {
  // Holds the digest's own id, never a signature id, because HASH_CspInit copies it from the core.
  uint32_t digestId;
  HashRecord record;
};

// One row per digest, with the typed hash functions hidden behind a common HashRecord signature so
// that the slots can call any of them in the same way.
struct DigestCore {
  uint32_t digestId;
  uint32_t length;
  void (*init)(HashRecord&);
  void (*update)(HashRecord&, const uint8_t*, uint32_t);
  void (*final)(HashRecord&, uint8_t*);
};

// Builds a row from a union member and the three functions that work on it. Because these are
// template arguments, the lambdas capture nothing and convert to plain function pointers, which
// lets the table be a compile-time constant.
template <class Ctx, Ctx HashRecord::*Member, void (*Init)(Ctx*),
          void (*Update)(Ctx*, const uint8_t*, uint32_t), void (*Final)(Ctx*, uint8_t*)>
constexpr DigestCore core(uint32_t digestId, uint32_t length) {
  return {digestId, length, [](HashRecord& r) { Init(&(r.*Member)); },
          [](HashRecord& r, const uint8_t* data, uint32_t n) { Update(&(r.*Member), data, n); },
          [](HashRecord& r, uint8_t* out) { Final(&(r.*Member), out); }};
}

// SHA-384 and SHA-512 use the same union member with different functions and lengths, so only the
// id tells their states apart. A new digest needs a row here, a descriptor with its getter, and a
// row in kDigestTable.
constexpr DigestCore kCores[] = {
    core<MD2_CTX, &HashRecord::md2, MD2_Init, MD2_Update, MD2_Final>(CSSM_ALGID_MD2,
                                                                     MD2_DIGEST_SIZE),
    core<MD4_CTX, &HashRecord::md4, MD4_Init, MD4_Update, MD4_Final>(CSSM_ALGID_MD4,
                                                                     MD4_DIGEST_SIZE),
    core<MD5_CTX, &HashRecord::md5, MD5_Init, MD5_Update, MD5_Final>(CSSM_ALGID_MD5,
                                                                     MD5_DIGEST_SIZE),
    core<SHA1_CTX, &HashRecord::sha1, SHA1_Init, SHA1_Update, SHA1_Final>(CSSM_ALGID_SHA1,
                                                                          SHA1_DIGEST_SIZE),
    core<RIPEMD160_CTX, &HashRecord::ripemd160, RIPEMD160_Init, RIPEMD160_Update, RIPEMD160_Final>(
        CSSM_ALGID_RIPEMD, RIPEMD160_DIGEST_SIZE),
    core<HAS160_CTX, &HashRecord::has160, HAS160_Init, HAS160_Update, HAS160_Final>(
        ALGID_HAS160, HAS160_DIGEST_SIZE),
    core<SHA256_CTX, &HashRecord::sha256, SHA256_Init, SHA256_Update, SHA256_Final>(
        ALGID_SHA256, SHA256_DIGEST_SIZE),
    core<SHA512_CTX, &HashRecord::sha512, SHA384_Init, SHA384_Update, SHA384_Final>(
        ALGID_SHA384, SHA384_DIGEST_SIZE),
    core<SHA512_CTX, &HashRecord::sha512, SHA512_Init, SHA512_Update, SHA512_Final>(
        ALGID_SHA512, SHA512_DIGEST_SIZE),
};

// Signature ids and the digest each one signs.
struct SignatureDigest {
  uint32_t signatureId;
  uint32_t digestId;
};
constexpr SignatureDigest kSignatureDigests[] = {
    {CSSM_ALGID_MD5WithRSA, CSSM_ALGID_MD5},   {CSSM_ALGID_MD2WithRSA, CSSM_ALGID_MD2},
    {CSSM_ALGID_SHA1WithRSA, CSSM_ALGID_SHA1}, {ALGID_SHA1WithDSA, CSSM_ALGID_SHA1},
    {ALGID_HAS160WithKCDSA, ALGID_HAS160},
};

// Maps a signature id to its digest and passes any other id through unchanged, known or not; the
// table searched afterwards decides whether the id exists. For example, 42 becomes the MD5 id,
// while the MD5 id itself comes back as it is.
uint32_t digest_id_of(uint32_t algorithmId) {
  for (const SignatureDigest& s : kSignatureDigests) {
    if (s.signatureId == algorithmId) return s.digestId;
  }
  return algorithmId;
}

// Null means that no digest has this id. The slots look the core up again on each call, since the
// state stores an id and not a pointer to its core.
const DigestCore* core_of(uint32_t algorithmId) {
  const uint32_t digestId = digest_id_of(algorithmId);
  for (const DigestCore& c : kCores) {
    if (c.digestId == digestId) return &c;
  }
  return nullptr;
}

// The state and the core of a slot call, or null when they do not match.
HashState* checked_state(void* state, const DigestCore* core) {
  auto* s = static_cast<HashState*>(state);
  // The ids are compared after mapping, so a state started with the SHA-1 id also accepts SHA-1
  // with RSA, while a SHA-384 state is refused for SHA-512 although both use the same union
  // member.
  if (s == nullptr || core == nullptr || s->digestId != core->digestId) return nullptr;
  return s;
}

// The descriptors differ in length alone. That length must equal the one in the matching kCores
// row: CSP_DigestDataFinal checks or allocates the buffer by the descriptor, and HASH_CspFinal
// reports the core's length.
constexpr CSP_DIGEST_DESCRIPTOR descriptor(uint32_t length) {
  return {length, HASH_CspInit, HASH_CspUpdate, HASH_CspFinal};
}

constexpr CSP_DIGEST_DESCRIPTOR kMD2 = descriptor(MD2_DIGEST_SIZE);
constexpr CSP_DIGEST_DESCRIPTOR kMD4 = descriptor(MD4_DIGEST_SIZE);
constexpr CSP_DIGEST_DESCRIPTOR kMD5 = descriptor(MD5_DIGEST_SIZE);
constexpr CSP_DIGEST_DESCRIPTOR kSHA1 = descriptor(SHA1_DIGEST_SIZE);
constexpr CSP_DIGEST_DESCRIPTOR kRIPEMD160 = descriptor(RIPEMD160_DIGEST_SIZE);
constexpr CSP_DIGEST_DESCRIPTOR kHAS160 = descriptor(HAS160_DIGEST_SIZE);
constexpr CSP_DIGEST_DESCRIPTOR kSHA256 = descriptor(SHA256_DIGEST_SIZE);
constexpr CSP_DIGEST_DESCRIPTOR kSHA384 = descriptor(SHA384_DIGEST_SIZE);
constexpr CSP_DIGEST_DESCRIPTOR kSHA512 = descriptor(SHA512_DIGEST_SIZE);

}  // namespace

// The descriptors have static storage, so the returned pointers stay valid for the whole run and
// are not to be freed.
const CSP_DIGEST_DESCRIPTOR* CSP_GetMD2DigestDescriptor() { return &kMD2; }
const CSP_DIGEST_DESCRIPTOR* CSP_GetMD4DigestDescriptor() { return &kMD4; }
const CSP_DIGEST_DESCRIPTOR* CSP_GetMD5DigestDescriptor() { return &kMD5; }
const CSP_DIGEST_DESCRIPTOR* CSP_GetSHA1DigestDescriptor() { return &kSHA1; }
const CSP_DIGEST_DESCRIPTOR* CSP_GetRIPEMD160DigestDescriptor() { return &kRIPEMD160; }
const CSP_DIGEST_DESCRIPTOR* CSP_GetHAS160DigestDescriptor() { return &kHAS160; }
const CSP_DIGEST_DESCRIPTOR* CSP_GetSHA256DigestDescriptor() { return &kSHA256; }
const CSP_DIGEST_DESCRIPTOR* CSP_GetSHA384DigestDescriptor() { return &kSHA384; }
const CSP_DIGEST_DESCRIPTOR* CSP_GetSHA512DigestDescriptor() { return &kSHA512; }

namespace {

// Lists digest ids only; signature ids are mapped before the search and need no rows here.
constexpr csp::DescriptorRow<CSP_DIGEST_DESCRIPTOR> kDigestTable[] = {
    {CSSM_ALGID_MD2, CSP_GetMD2DigestDescriptor},
    {CSSM_ALGID_MD4, CSP_GetMD4DigestDescriptor},
    {CSSM_ALGID_MD5, CSP_GetMD5DigestDescriptor},
    {CSSM_ALGID_SHA1, CSP_GetSHA1DigestDescriptor},
    {CSSM_ALGID_RIPEMD, CSP_GetRIPEMD160DigestDescriptor},
    {ALGID_HAS160, CSP_GetHAS160DigestDescriptor},
    {ALGID_SHA256, CSP_GetSHA256DigestDescriptor},
    {ALGID_SHA384, CSP_GetSHA384DigestDescriptor},
    {ALGID_SHA512, CSP_GetSHA512DigestDescriptor},
};

}  // namespace

int CSP_LookupDigestDescriptor(uint32_t algorithmId, const CSP_DIGEST_DESCRIPTOR** out) {
  return csp::lookup_descriptor(kDigestTable, digest_id_of(algorithmId), out);
}

int HASH_CspInit(void** state, uint32_t algorithmId) {
  const DigestCore* core = core_of(algorithmId);
  // On failure *state is not written, so the caller's variable keeps the value it had.
  if (state == nullptr || core == nullptr) return -1;
  auto* s = static_cast<HashState*>(std::calloc(1, sizeof(HashState)));
  if (s == nullptr) return -1;
  // The tag has to be set for later calls to work: checked_state compares it on each update and
  // final.
  s->digestId = core->digestId;
  core->init(s->record);
  *state = s;
  return 0;
}

int HASH_CspUpdate(const CSSM_DATA* input, void* state, uint32_t algorithmId) {
  const DigestCore* core = core_of(algorithmId);
  HashState* s = checked_state(state, core);
  // A non-null state also proves that the core was found, since checked_state returns null for a
  // null core; that is why core is used below without its own test.
  if (s == nullptr || input == nullptr) return -1;
  // An empty input succeeds even with null Data, so this test has to precede the one on Data.
  if (input->Length == 0) return 0;
  if (input->Data == nullptr) return -1;
  core->update(s->record, input->Data, input->Length);
  return 0;
}

int HASH_CspFinal(CSSM_DATA* output, void* state, uint32_t algorithmId) {
  const DigestCore* core = core_of(algorithmId);
  HashState* s = checked_state(state, core);
  // Length is not examined on entry, so the caller must already have made sure that the buffer
  // holds the whole digest.
  if (s == nullptr || output == nullptr || output->Data == nullptr) return -1;
  core->final(s->record, output->Data);
  output->Length = core->length;
  return 0;
}

void HASH_CspRelease(void* state) {
  if (state == nullptr) return;
  // The wipe covers the full union, whichever digest was running, and must come before the free,
  // while the memory still belongs to the state. It removes the intermediate hash values and any
  // input still held there.
  plat::secure_wipe(state, sizeof(HashState));
  std::free(state);
}
