/*
 * Collects the writes and removals for one set and carries them out together at commit, or drops
 * them when no commit comes. The constructor picks the medium's backend and, for a key set, locks
 * and recovers the set before anything is read. Steps then go to one of two lists: slot steps when
 * the backend can open a set, which commit hands to run_change, and direct steps otherwise, which
 * commit applies itself. The status gates reading, staging and committing, and commit ends it, so
 * an object serves one commit. recover_set works without such an object.
 */
#include "storage/media/set_change.h"

#include <algorithm>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "plat/secure.h"
#include "storage/config/ca_list.h"
#include "storage/config/result_codes.h"
#include "storage/media/media_backend.h"
#include "storage/media/set_engine_internal.h"
#include "storage/media/set_lock_internal.h"
#include "storage/media/set_store_internal.h"

namespace tk::media {

namespace {

// Replaces the status when commit starts, so later reads, steps and commits return -1 and touch
// nothing.
constexpr int kNoChange = -1;  // the change is over: no more steps

// The bytes are overwritten before clear(), which only sets the size to 0 and leaves them in
// memory.
void wipe(std::vector<uint8_t>& bytes) {
  plat::secure_wipe(bytes.data(), bytes.size());
  bytes.clear();
}

// A step on a medium that stages nothing, with what the item held before
// when the medium can give it back.
struct DirectStep {
  int item = 0;
  bool put = false;
  std::vector<uint8_t> data;
  // Kept apart from the bytes, because an old item of length 0 is written back while a missing one
  // is undone by removal.
  bool hadOld = false;
  std::vector<uint8_t> old;
};

// The store of a set, locked, with what an earlier change left finished.
// 0, 40030, or the code of the recovery.
int open_locked(const T_MEDIA_BACKEND& b, T_CONTEXT* ctx, const T_MEDIA_INFO& mi, int storeClass,
                int item, bool forWrite, std::unique_ptr<SlotStore>& store, SetLock& lock) {
  // The order is fixed: the lock's name comes from the store, and recovery may move items, so it
  // runs only under the lock.
  store = b.open_set(ctx, mi, storeClass, item, forWrite);
  if (store == nullptr) return T_ERR_MEDIA_INPUT;
  if (!lock.acquire(store->lock_name(), kChangeLockWait)) return T_ERR_SET_BUSY;
  return recover(*store);
}

}  // namespace

class SetChange::Impl {
 public:
  Impl(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int storeClass)
      : ctx_(ctx), mi_(mi), storeClass_(storeClass) {
    if (ctx == nullptr) {
      status_ = T_ERR_MEDIA_CONTEXT;
      return;
    }
    if (ctx->certMgrCtx == nullptr || mi == nullptr) {
      // A missing manager context wins over a missing record: with both null the code is
      // T_ERR_MEDIA_CONTEXT.
      status_ = TI_SetResult(ctx, mi == nullptr && ctx->certMgrCtx != nullptr ? T_ERR_MEDIA_INPUT
                                                                              : T_ERR_MEDIA_CONTEXT);
      return;
    }
    backend_ = TI_GetMediaBackend(mi->mediaKind);
    if (backend_ == nullptr) {
      status_ = TI_SetResult(ctx, T_ERR_MEDIA_KIND);
      return;
    }
    // A key set is locked at once, so that what the change reads is what
    // it replaces; an item that stands alone is locked by its first step.
    if (backend_->open_set != nullptr && is_key_set_class(storeClass)) {
      status_ = open_locked(*backend_, ctx, *mi, storeClass, T_ITEM_SIGN_KEY, true, store_, lock_);
      if (status_ != T_OK) TI_SetResult(ctx, status_);
    }
  }

  ~Impl() {
    for (Step& s : steps_) wipe(s.data);
    for (DirectStep& s : direct_) {
      wipe(s.data);
      wipe(s.old);
    }
  }

  int status() const { return status_; }
  int failed_item() const { return failedItem_; }

  // Gives what the medium holds, not what is staged, so an item written in this change still reads
  // as its old self until commit.
  int read(int item, CSSM_DATA* out) {
    if (status_ != T_OK) return status_;
    if (out == nullptr) return TI_SetResult(ctx_, T_ERR_MEDIA_INPUT);
    *out = CSSM_DATA{0, nullptr};
    // There is no store on a medium that stages nothing, nor for an item that stands alone before
    // its first step.
    if (store_ == nullptr) return TI_SetResult(ctx_, backend_->read(ctx_, mi_, item, storeClass_, out));
    Slot slot;
    int rc = store_->locate(mi_, item, storeClass_, false, slot);
    std::vector<uint8_t> bytes;
    if (rc == T_OK) rc = store_->read(slot, Copy::current, bytes);
    if (rc == T_OK && !give(bytes, out)) rc = T_ERR_MEMORY;
    // Runs on the failure paths too, since the bytes may be a private key.
    wipe(bytes);
    return TI_SetResult(ctx_, rc);
  }

  int stage(int item, const CSSM_DATA* data) {
    if (status_ != T_OK) return status_;
    const bool put = data != nullptr;
    if (backend_->open_set == nullptr) return stage_direct(item, put, data);
    if (store_ == nullptr) {
      status_ = open_locked(*backend_, ctx_, *mi_, storeClass_, item, put, store_, lock_);
      // A failure here ends the whole change, as the status keeps it. A failure of locate below
      // refuses just this step and leaves the earlier ones staged.
      if (status_ != T_OK) return TI_SetResult(ctx_, status_);
    }
    Step step;
    if (const int rc = store_->locate(mi_, item, storeClass_, put, step.slot); rc != T_OK)
      return TI_SetResult(ctx_, rc);
    step.put = put;
    if (put && data->Length > 0) step.data.assign(data->Data, data->Data + data->Length);
    // Steps are matched by place, not item number, as two items can share a place. Two entries for
    // one place would also make a journal that decode_journal refuses.
    const auto same = std::find_if(steps_.begin(), steps_.end(),
                                   [&](const Step& s) { return s.slot.where == step.slot.where; });
    if (same != steps_.end()) {
      // Once either step calls the place secret it stays so, and its old copy is discarded as a
      // secret one.
      step.slot.secret = step.slot.secret || same->slot.secret;
      wipe(same->data);
      steps_.erase(same);
    }
    steps_.push_back(std::move(step));
    return T_OK;
  }

  int commit() {
    if (status_ != T_OK) return status_;
    // Set before the work starts, so a failed commit ends the change as well.
    status_ = kNoChange;
    const int rc = store_ != nullptr ? run_change(*store_, steps_, &failedItem_) : commit_direct();
    lock_.release();
    return TI_SetResult(ctx_, rc);
  }

 private:
  bool give(const std::vector<uint8_t>& bytes, CSSM_DATA* out) {
    // The extra byte is not counted in Length: 5 bytes ask for 6. An empty item still asks for 1,
    // so null can only mean that memory ran out.
    auto* block = static_cast<uint8_t*>(T_Alloc(ctx_, 1, static_cast<uint32_t>(bytes.size() + 1)));
    if (block == nullptr) return false;
    std::copy(bytes.begin(), bytes.end(), block);
    *out = CSSM_DATA{static_cast<uint32_t>(bytes.size()), block};
    return true;
  }

  int stage_direct(int item, bool put, const CSSM_DATA* data) {
    DirectStep step;
    step.item = item;
    step.put = put;
    if (put && data->Length > 0) step.data.assign(data->Data, data->Data + data->Length);
    std::erase_if(direct_, [&](DirectStep& s) {
      if (s.item != item) return false;
      wipe(s.data);
      return true;
    });
    direct_.push_back(std::move(step));
    return T_OK;
  }

  // Keeps what the item holds, where the medium reads back what it was
  // given (not a PKCS#11 token, which opens the keys it stores, nor a
  // CryptoAPI provider, which keeps its own).
  void remember(DirectStep& s) {
    if (mi_->mediaKind == T_MEDIA_PKCS11 || mi_->mediaKind == T_MEDIA_CSP) return;
    if (backend_->read == nullptr) return;
    CSSM_DATA old{0, nullptr};
    // The item may simply be missing, and the failed read must not leave its code as the context's
    // result.
    const int saved = ctx_->lastError;
    s.hadOld = backend_->read(ctx_, mi_, s.item, storeClass_, &old) == T_OK;
    ctx_->lastError = saved;
    if (s.hadOld) s.old.assign(old.Data, old.Data + old.Length);
    if (old.Data != nullptr) plat::secure_wipe(old.Data, old.Length);
    T_Free(ctx_, old.Data);
  }

  int apply(const DirectStep& s, bool undoing) {
    // Undoing turns the step around: an item that existed is written back, and one that did not is
    // removed.
    const bool put = undoing ? s.hadOld : s.put;
    if (!put) return backend_->remove != nullptr ? backend_->remove(ctx_, mi_, s.item, storeClass_) : T_ERR_MEDIA_KIND;
    const std::vector<uint8_t>& bytes = undoing ? s.old : s.data;
    const CSSM_DATA in{static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
    return backend_->write != nullptr ? backend_->write(ctx_, mi_, s.item, storeClass_, &in)
                                      : T_ERR_MEDIA_KIND;
  }

  // Item after item; on a failure the items changed before it get what
  // they held back (as far as the medium allows).
  int commit_direct() {
    for (std::size_t i = 0; i < direct_.size(); ++i) {
      // The old content is read just before its own item changes, so the undo has it for each item
      // already done.
      remember(direct_[i]);
      const int rc = apply(direct_[i], false);
      if (rc == T_OK) continue;
      failedItem_ = direct_[i].item;
      // Runs from i - 1 down to 0: a failure at i = 2 undoes 1, then 0. The failed item itself is
      // left out, and the first failure's code is what the caller gets.
      for (std::size_t j = i; j-- > 0;) {
        const DirectStep& done = direct_[j];
        // A removal whose old content is unknown has nothing to write back, so it is skipped.
        if (done.hadOld || done.put) apply(done, true);
      }
      return rc;
    }
    return T_OK;
  }

  T_CONTEXT* ctx_;
  T_MEDIA_INFO* mi_;
  int storeClass_;
  int status_ = T_OK;
  int failedItem_ = 0;
  const T_MEDIA_BACKEND* backend_ = nullptr;
  std::unique_ptr<SlotStore> store_;
  // Declared after the store, so it is destroyed before it.
  SetLock lock_;
  std::vector<Step> steps_;
  std::vector<DirectStep> direct_;
};

SetChange::SetChange(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int storeClass)
    : impl_(std::make_unique<Impl>(ctx, mi, storeClass)) {}
SetChange::~SetChange() = default;
int SetChange::status() const { return impl_->status(); }
int SetChange::read(int item, CSSM_DATA* out) { return impl_->read(item, out); }
int SetChange::write(int item, const CSSM_DATA* data) {
  // Null must not reach stage, where it means removal.
  if (data == nullptr) return impl_->status() != T_OK ? impl_->status() : T_ERR_MEDIA_INPUT;
  return impl_->stage(item, data);
}
int SetChange::remove(int item) { return impl_->stage(item, nullptr); }
int SetChange::commit() { return impl_->commit(); }
int SetChange::failed_item() const { return impl_->failed_item(); }

int recover_set(T_CONTEXT* ctx, const T_MEDIA_INFO* mi, int storeClass) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr || mi == nullptr) return T_OK;
  if (!is_key_set_class(storeClass)) return T_OK;
  const T_MEDIA_BACKEND* b = TI_GetMediaBackend(mi->mediaKind);
  // Without slots there is no journal, so nothing can be left to finish.
  if (b == nullptr || b->open_set == nullptr) return T_OK;
  const int saved = ctx->lastError;
  int rc = T_OK;
  std::unique_ptr<SlotStore> store = b->open_set(ctx, *mi, storeClass, T_ITEM_SIGN_KEY, false);
  // A set this process has locked itself is in the middle of a change and is left alone. The signs
  // are looked for without the lock, so an ordinary read takes none; recover checks the journal
  // again once the lock is held.
  if (store != nullptr && !SetLock::held_here(store->lock_name()) && store->needs_recovery()) {
    SetLock lock;
    rc = lock.acquire(store->lock_name(), kRecoveryLockWait) ? recover(*store) : T_ERR_SET_BUSY;
  }
  ctx->lastError = saved;
  return rc;
}

}  // namespace tk::media
