// The two readers: one key set, or up to two.
#include "foundation/asn1/codec.h"
#include "storage/config/verify_context.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_params_internal.h"
#include "storage/pkcs12/p12_read_internal.h"
#include "storage/pkcs12/pkcs12.h"

namespace tk::p12 {

namespace {

// Borrowed output pointers of one key set, any of which may be null. The entry points fill this by
// position, so the field order must stay key, random, certificate.
struct SetOutputs {
  CSSM_DATA* key;
  CSSM_DATA* random;
  CSSM_DATA* certificate;
};

// Every output is given only once all are made, so that a failure leaves
// the caller's buffers as they were.
class Delivery {
 public:
  explicit Delivery(T_CONTEXT* ctx) : ctx_(ctx) {}
  // After hand_over the pending blocks are empty, so only blocks that never reached the caller are
  // wiped and freed here.
  ~Delivery() {
    for (Pending& p : pending_) keys::wipe_free(ctx_, &p.block);
  }
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;

  // Copies bytes into a block held here; *out is not touched yet. A null out counts as success,
  // since the caller did not ask for that value.
  int add(CSSM_DATA* out, std::span<const uint8_t> bytes) {
    if (out == nullptr) return T_OK;
    // The entry is registered before the copy is made, so the destructor covers its block whatever
    // keys::give returns.
    pending_.push_back({out, {0, nullptr}});
    return keys::give(ctx_, bytes, &pending_.back().block);
  }
  // Moves each block to its output and empties the pending copy, which passes ownership to the
  // caller. Call it once every add has succeeded.
  void hand_over() {
    for (Pending& p : pending_) *p.out = std::exchange(p.block, CSSM_DATA{0, nullptr});
  }

 private:
  struct Pending {
    CSSM_DATA* out;
    CSSM_DATA block;
  };
  T_CONTEXT* ctx_;
  std::vector<Pending> pending_;
};

int read_sets(T_CONTEXT* ctx, const char* password, const CSSM_DATA* pfx,
              std::span<const SetOutputs> sets, CSSM_DATA* caCerts) {
  if (password == nullptr || !keys::filled(pfx)) return T_ERR_KEY_INPUT;
  ReadFile file;
  int rc = read_file(ctx, password, pfx, file);
  if (rc != T_OK) return rc;
  // One set takes the last key of the file, two sets its first two.
  std::vector<int> keyOfSet(sets.size(), -1);
  const int keys = static_cast<int>(file.keys.size());
  // With three keys and one set, keyOfSet becomes {2}. With one key and two sets, the loop below
  // gives {0, -1}, and -1 marks a set without key.
  if (sets.size() == 1 && keys > 0) keyOfSet[0] = keys - 1;
  for (std::size_t s = 0; sets.size() > 1 && s < sets.size(); ++s)
    if (static_cast<int>(s) < keys) keyOfSet[s] = static_cast<int>(s);
  const Assignment a = assign(file, keyOfSet);
  Delivery d(ctx);
  for (std::size_t s = 0; rc == T_OK && s < sets.size(); ++s) {
    // A set without key leaves its key and random outputs alone but may still receive a
    // certificate, because assign can choose one by place.
    if (keyOfSet[s] >= 0) {
      const ReadKey& k = file.keys[static_cast<std::size_t>(keyOfSet[s])];
      rc = d.add(sets[s].key, k.key);
      if (rc == T_OK && k.hasRandom) rc = d.add(sets[s].random, k.random);
    }
    if (rc == T_OK && a.certOfSet[s] >= 0)
      rc = d.add(sets[s].certificate, file.certs[static_cast<std::size_t>(a.certOfSet[s])].der);
  }
  // Without other certificates the output stays untouched instead of receiving an empty SEQUENCE.
  if (rc == T_OK && !a.caCerts.empty()) {
    asn1::SequenceOf<asn1::Any> list;
    for (int i : a.caCerts) list.push_back(asn1::Any{file.certs[static_cast<std::size_t>(i)].der});
    std::vector<uint8_t> der;
    rc = keys::encode_der(ctx, list, der);
    if (rc == T_OK) rc = d.add(caCerts, der);
  }
  if (rc == T_OK) d.hand_over();
  return rc;
}

int guarded_read(T_CONTEXT* ctx, const char* password, const CSSM_DATA* pfx,
                 std::span<const SetOutputs> sets, CSSM_DATA* caCerts) {
  // Without a context there is nowhere to store the result, so this code is only returned; the
  // later ones go through TI_SetResult.
  if (ctx == nullptr) return T_ERR_KEY_NO_CONTEXT;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_KEY_NO_CONTEXT);
  const int rc = TI_Guarded([&] { return read_sets(ctx, password, pfx, sets, caCerts); });
  return TI_SetResult(ctx, rc);
}

}  // namespace

}  // namespace tk::p12

int T_ReadPkcs12(T_CONTEXT* ctx, const char* password, const CSSM_DATA* pfx, CSSM_DATA* key,
                 CSSM_DATA* random, CSSM_DATA* certificate, CSSM_DATA* caCerts) {
  const tk::p12::SetOutputs sets[] = {{key, random, certificate}};
  return tk::p12::guarded_read(ctx, password, pfx, sets, caCerts);
}

int T_ParsePkcs12(T_CONTEXT* ctx, const char* password, const CSSM_DATA* pfx, CSSM_DATA* key1,
                  CSSM_DATA* random1, CSSM_DATA* certificate1, CSSM_DATA* key2, CSSM_DATA* random2,
                  CSSM_DATA* certificate2, CSSM_DATA* caCerts) {
  const tk::p12::SetOutputs sets[] = {{key1, random1, certificate1}, {key2, random2, certificate2}};
  return tk::p12::guarded_read(ctx, password, pfx, sets, caCerts);
}
