// The slots of a set in the registry store: each item is a text value (PEM
// armour) of the set's private-key or certificate key; its staged and kept
// copies are values of the same key named with the suffixes of
// set_names_internal.h, and the journal is a value of the private-key key.
// A value is set or deleted whole, but a move is two calls, which the
// engine allows for.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "plat/secure.h"
#include "storage/config/result_codes.h"
#include "storage/media/media_ops.h"
#include "storage/media/pem.h"
#include "storage/media/registry_slot_internal.h"
#include "storage/media/registry_store.h"
#include "storage/media/set_names_internal.h"
#include "storage/media/set_store_internal.h"
#include "storage/media/storage_path_internal.h"

namespace tk::media {

namespace {

// Lies beside the item values of the anchor key, so value_count includes it while it exists.
constexpr char kJournalValue[] = "Txn~";
// Joins key path and value name in Slot::where; place_of takes them apart again.
constexpr char kSeparator = '|';

struct ValuePlace {
  std::string key;
  std::string value;
  bool isCert = false;
};

// Registry names are compared without regard to case, so folded forms serve for comparing and for
// the lock name. Registry calls get the original spelling.
std::string folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

ValuePlace place_of(const Slot& s) {
  // Cuts at the last separator because a key path may hold "|" itself: "A|B|Name" gives key "A|B"
  // and value "Name". Value names must therefore not contain one.
  const std::size_t cut = s.where.rfind(kSeparator);
  ValuePlace p{s.where.substr(0, cut), s.where.substr(cut + 1)};
  // Relies on the item numbers: private keys lie below T_ITEM_SIGN_CERT, certificates from there
  // up.
  p.isCert = s.item >= T_ITEM_SIGN_CERT;
  return p;
}

std::string value_of(const ValuePlace& p, Copy c) {
  switch (c) {
    case Copy::staged:
      return p.value + std::string(kStagedSuffix);
    case Copy::kept:
      return p.value + std::string(kKeptSuffix);
    case Copy::current:
      break;
  }
  return p.value;
}

// Must make the same choice as the single-item operations, so that a value has one form whichever
// way it was written.
int pem_type_of(int item) {
  if (item == T_ITEM_SIGN_KEY || item == T_ITEM_KM_KEY) return T_PEM_PRIVATE_KEY;
  return item == T_ITEM_CA_CERTS ? T_PEM_BARE : T_PEM_CERTIFICATE;
}

// The codes of the registry item operations, by value.
int write_error(const RegistrySlot& r) {
  if (r.isKey) return r.number == T_REG_KEY_SIGN ? T_ERR_REG_WRITE_SIGN_KEY : T_ERR_REG_WRITE_KM_KEY;
  if (r.number == T_REG_CERT_KM) return T_ERR_REG_WRITE_KM_CERT;
  return r.number == T_REG_CERT_CAPUBS ? T_ERR_REG_WRITE_CA_PUBS : T_ERR_MEDIA_WRITE;
}

// Counts all values of the key, including the journal and staged or kept copies.
std::size_t value_count(const std::string& key) {
  std::vector<std::string> names;
  registry_ops().names(key, names);
  return names.size();
}

// Where the registry medium keeps an item of the record. 0, 40001 (no
// root path, a path that does not fit), 40003 (an item it does not keep).
int item_place(T_CONTEXT* ctx, const T_MEDIA_INFO& mi, int item, int storeClass, Slot& out) {
  if (mi.rootPath[0] == '\0') return T_ERR_MEDIA_INPUT;
  RegistrySlot r{};
  if (!registry_slot(item, storeClass, r)) return T_ERR_MEDIA_ITEM;
  const std::string root(field_text(mi.rootPath));
  const std::string user(field_text(mi.userFolder));
  std::array<char, T_REGISTRY_PATH_SIZE> key{};
  // This call stores its code in the owner context as well, which is why open_registry_set puts
  // lastError back afterwards.
  const int rc = TI_BuildRegistryPath(ctx->certMgrCtx, root.c_str(), user.c_str(), mi.pathCategory,
                                      mi.folderScheme, r.isKey ? 0 : 1, storeClass, key.data());
  if (rc != T_OK) return rc;
  out = Slot{};
  out.item = item;
  // Marks private keys, whose text discard overwrites before removing it.
  out.secret = r.isKey;
  out.where = std::string(key.data()) + kSeparator + registry_value_name(r);
  out.writeError = write_error(r);
  out.removeError = T_ERR_REGISTRY;
  return T_OK;
}

// Holds the slots of one set and the anchor, the key of the first slot, where the journal lives.
// Item operations find their value through place_of and value_of, so the copies of an item differ
// only in the value name. The slot list must not be empty, because the constructor reads its
// front.
class RegistrySetStore final : public SlotStore {
 public:
  RegistrySetStore(T_CONTEXT* ctx, bool keySet, std::vector<Slot> slots)
      : ctx_(ctx), keySet_(keySet), slots_(std::move(slots)), anchor_(place_of(slots_.front())) {}

  // Folded so that two spellings of the same key take the same lock.
  std::string lock_name() const override { return "REG:" + folded(anchor_.key); }

  int locate(T_MEDIA_INFO* mi, int item, int storeClass, bool, Slot& out) override {
    if (const int rc = item_place(ctx_, *mi, item, storeClass, out); rc != T_OK) return rc;
    if (!known(out)) {
      // A key set is fixed when opened, so an item outside it is refused; out has been filled by
      // then. Any other set grows, which lets recovery and clean-up cover the new slot too.
      if (keySet_) return T_ERR_MEDIA_INPUT;
      // May move the elements, so references into set_slots() must not be held across locate.
      slots_.push_back(out);
    }
    return T_OK;
  }

  const std::vector<Slot>& set_slots() const override { return slots_; }

  bool exists(const Slot& s, Copy c) override {
    const ValuePlace p = place_of(s);
    std::string text;
    return registry_ops().get(p.key, value_of(p, c), text) == plat::RegStatus::ok;
  }

  int read(const Slot& s, Copy c, std::vector<uint8_t>& out) override {
    const ValuePlace p = place_of(s);
    std::string text;
    if (registry_ops().get(p.key, value_of(p, c), text) != plat::RegStatus::ok)
      return T_ERR_MEDIA_READ;
    const CSSM_DATA armoured{static_cast<uint32_t>(text.size()),
                             reinterpret_cast<uint8_t*>(text.data())};
    CSSM_DATA decoded{0, nullptr};
    // T_PemDecode stores its code in the context; the old value is put back and the outcome
    // travels only as the return value.
    const int saved = ctx_->lastError;
    const int rc = T_PemDecode(ctx_, &armoured, &decoded);
    ctx_->lastError = saved;
    if (rc == T_OK) out.assign(decoded.Data, decoded.Data + decoded.Length);
    // The bytes may be a private key, so they are wiped before the block is freed. On a failed
    // decode the pointer is still null and the wipe is skipped.
    if (decoded.Data != nullptr) plat::secure_wipe(decoded.Data, decoded.Length);
    T_Free(ctx_, decoded.Data);
    plat::secure_wipe(text.data(), text.size());
    return rc;
  }

  int put(const Slot& s, Copy c, std::span<const uint8_t> data) override {
    const CSSM_DATA in{static_cast<uint32_t>(data.size()), const_cast<uint8_t*>(data.data())};
    char* text = nullptr;
    const int saved = ctx_->lastError;
    // Empty data fails here with the encoder's own code, before the registry is touched; a failed
    // set gives the slot's writeError instead.
    int rc = T_PemEncode(ctx_, pem_type_of(s.item), &in, &text);
    ctx_->lastError = saved;
    if (rc == T_OK) {
      const ValuePlace p = place_of(s);
      rc = registry_ops().set(p.key, value_of(p, c), text) == plat::RegStatus::ok ? T_OK
                                                                                : s.writeError;
    }
    // The wipe must come before T_Free, while strlen can still read the text.
    if (text != nullptr) plat::secure_wipe(text, std::strlen(text));
    T_Free(ctx_, text);
    return rc;
  }

  int move(const Slot& s, Copy from, Copy to) override {
    const ValuePlace p = place_of(s);
    std::string text;
    if (registry_ops().get(p.key, value_of(p, from), text) != plat::RegStatus::ok)
      return s.writeError;
    // Writes the target before removing the source, so a stop in between leaves two copies rather
    // than none. When only the removal fails, the target is already written although an error is
    // returned.
    const bool moved = registry_ops().set(p.key, value_of(p, to), text) == plat::RegStatus::ok &&
                       registry_ops().remove(p.key, value_of(p, from)) == plat::RegStatus::ok;
    plat::secure_wipe(text.data(), text.size());
    return moved ? T_OK : s.writeError;
  }

  int discard(const Slot& s, Copy c) override {
    const ValuePlace p = place_of(s);
    const std::string name = value_of(p, c);
    std::string text;
    // A copy that is not there counts as discarded.
    if (registry_ops().get(p.key, name, text) != plat::RegStatus::ok) return T_OK;
    if (s.secret) {
      // The hive may keep the cell: its text is blanked before it goes.
      std::fill(text.begin(), text.end(), '0');
      // The blank text has the length of the old one. The result is ignored because the removal
      // follows either way.
      registry_ops().set(p.key, name, text);
    }
    return registry_ops().remove(p.key, name) == plat::RegStatus::ok ? T_OK : s.removeError;
  }

  bool journal_present() override {
    std::string text;
    return registry_ops().get(anchor_.key, kJournalValue, text) == plat::RegStatus::ok;
  }

  int read_journal(std::string& text) override {
    return registry_ops().get(anchor_.key, kJournalValue, text) == plat::RegStatus::ok
               ? T_OK
               : T_ERR_REGISTRY;
  }

  int write_journal(std::string_view text) override {
    return registry_ops().set(anchor_.key, kJournalValue, text) == plat::RegStatus::ok
               ? T_OK
               : T_ERR_REGISTRY;
  }

  int remove_journal() override {
    // Removing an absent journal succeeds, so the call can be repeated.
    if (!journal_present()) return T_OK;
    if (registry_ops().remove(anchor_.key, kJournalValue) != plat::RegStatus::ok)
      return T_ERR_REGISTRY;
    // A key made only to hold the journal goes with it.
    if (value_count(anchor_.key) == 0) registry_ops().remove_key(anchor_.key);
    return T_OK;
  }

  bool missing_removal_fails() const override { return true; }

  // The entry is the full place, key and value name; slot_of finds the slot again from the same
  // text.
  std::string entry_of(const Slot& s) const override { return s.where; }

  // Searches only the slots of this set, so an entry that names any other place gives false and
  // leaves out untouched.
  bool slot_of(std::string_view entry, Slot& out) const override {
    for (const Slot& s : slots_) {
      if (folded(s.where) != folded(entry)) continue;
      out = s;
      return true;
    }
    return false;
  }

  // A staged or kept copy without a journal is also a sign of an unfinished change.
  bool needs_recovery() override {
    if (journal_present()) return true;
    for (const Slot& s : slots_)
      if (exists(s, Copy::staged) || exists(s, Copy::kept)) return true;
    return false;
  }

  // Settles each slot without reading the journal. Staged copies are dropped; a kept copy goes
  // when the current value exists and otherwise becomes current again. So a stop after the old
  // value was moved to its kept name, but before the new one took its place, ends with the old
  // value back.
  void clear_leftovers() override {
    for (const Slot& s : slots_) {
      if (exists(s, Copy::staged)) discard(s, Copy::staged);
      if (!exists(s, Copy::kept)) continue;
      if (exists(s, Copy::current))
        discard(s, Copy::kept);
      else
        move(s, Copy::kept, Copy::current);
    }
  }

  // As the registry item deletes do: a key left without values goes; a
  // certificate key left with one value loses "CaPubs", and then itself
  // when that was the last.
  void tidy_after_removal(const std::vector<Slot>& emptied) override {
    std::vector<std::string> done;
    for (const Slot& s : emptied) {
      const ValuePlace p = place_of(s);
      // Several slots can share a key, so each key is handled once.
      if (std::find(done.begin(), done.end(), folded(p.key)) != done.end()) continue;
      done.push_back(folded(p.key));
      // The one value left need not be the CA list. If it has another name, this removal does not
      // touch it, the count stays 1 and the key is kept.
      if (p.isCert && value_count(p.key) == 1)
        registry_ops().remove(p.key, registry_value_name(RegistrySlot{false, T_REG_CERT_CAPUBS}));
      if (value_count(p.key) == 0) registry_ops().remove_key(p.key);
    }
  }

 private:
  // Compares places, not item numbers: the same key and value name in any case is the same slot.
  bool known(const Slot& s) const {
    return std::any_of(slots_.begin(), slots_.end(),
                       [&](const Slot& k) { return folded(k.where) == folded(s.where); });
  }

  T_CONTEXT* ctx_;
  bool keySet_;
  // Must stay declared before anchor_: members are initialised in this order, and anchor_ is
  // computed from the filled list.
  std::vector<Slot> slots_;
  ValuePlace anchor_;
};

}  // namespace

std::unique_ptr<SlotStore> open_registry_set(T_CONTEXT* ctx, const T_MEDIA_INFO& mi,
                                             int storeClass, int item, bool) {
  std::vector<Slot> slots;
  const int saved = ctx->lastError;
  if (is_key_set_class(storeClass)) {
    // Needs the item numbers to run without a gap from the signing key to the CA list. The signing
    // key comes first, so its key becomes the anchor that holds the journal. Items without a place
    // are left out.
    for (int i = T_ITEM_SIGN_KEY; i <= T_ITEM_CA_CERTS; ++i) {
      Slot s;
      if (item_place(ctx, mi, i, storeClass, s) == T_OK) slots.push_back(s);
    }
  }
  const bool keySet = !slots.empty();
  // For other classes, or when no item of the set has a place, the set starts with the requested
  // item alone, and locate may add to it.
  if (slots.empty()) {
    Slot s;
    if (item_place(ctx, mi, item, storeClass, s) == T_OK) slots.push_back(s);
  }
  // Codes stored while trying the items are not the caller's result, so the earlier one is put
  // back.
  ctx->lastError = saved;
  // Null tells the caller that not even the requested item has a place here.
  if (slots.empty()) return nullptr;
  return std::make_unique<RegistrySetStore>(ctx, keySet, std::move(slots));
}

}  // namespace tk::media
