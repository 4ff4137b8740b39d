// What a medium must offer for a change of a certificate set to be one
// transaction (set_change.h): named slots (one per item), each with three
// copies (the current one, a staged new one and a kept old one), an intent
// record (the journal) beside the set, and a way to clear what a change
// cut short left behind. The file media and the registry store offer it;
// the engine (set_engine_internal.h) runs every change over it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "env/context.h"
#include "storage/media/media_info.h"

namespace tk::media {

enum class Copy { current, staged, kept };

struct Slot {
  int item = 0;
  bool secret = false;  // a private key: its copies are shredded when they go
  std::string where;    // the store's own name of the slot (a path, a key and a value)
  int writeError = 0;   // the code when the slot cannot take its new content
  int removeError = 0;  // the code when the slot cannot be emptied
};

class SlotStore {
 public:
  virtual ~SlotStore() = default;

  // The name every change of this set locks (the same for every record
  // that names the set); empty when the set has no such name.
  virtual std::string lock_name() const = 0;
  // The slot of an item, as the item operations would place it (the
  // record may be changed the way T_GetFullFileName changes it).
  virtual int locate(T_MEDIA_INFO* mi, int item, int storeClass, bool forWrite, Slot& out) = 0;
  // Every slot the set can have: the journal may name no other, and the
  // clearing of leftovers looks at these.
  virtual const std::vector<Slot>& set_slots() const = 0;

  virtual bool exists(const Slot& s, Copy c) = 0;
  virtual int read(const Slot& s, Copy c, std::vector<uint8_t>& out) = 0;
  // Stores the item's bytes as a copy, on the medium to stay.
  virtual int put(const Slot& s, Copy c, std::span<const uint8_t> data) = 0;
  // Makes copy `from` the copy `to`, replacing it.
  virtual int move(const Slot& s, Copy from, Copy to) = 0;
  // Removes a copy; a secret one is shredded first.
  virtual int discard(const Slot& s, Copy c) = 0;

  // The journal: present or not, its text, written whole.
  virtual bool journal_present() = 0;
  virtual int read_journal(std::string& text) = 0;
  virtual int write_journal(std::string_view text) = 0;
  virtual int remove_journal() = 0;
  // How the journal names a slot, and the slot of such a name (false for
  // a name that is not one of the set's).
  virtual std::string entry_of(const Slot& s) const = 0;
  virtual bool slot_of(std::string_view entry, Slot& out) const = 0;

  // Whether emptying a slot that holds nothing fails (the registry store's
  // deletes report a missing value; a missing file is no failure).
  virtual bool missing_removal_fails() const { return false; }

  // True when the set shows signs of a change cut short: a journal, or
  // copies and temporary files of its slots.
  virtual bool needs_recovery() = 0;
  // Without a journal: removes (shreds) staged copies and temporary files
  // of the set's slots and puts back a kept copy whose slot is empty.
  virtual void clear_leftovers() = 0;
  // After a change that emptied slots: what the item deletes of the medium
  // do once an item is gone (an orphaned "CaPubs", an empty folder or key).
  virtual void tidy_after_removal(const std::vector<Slot>& emptied) = 0;
};

// The store of a file or registry set, or null when the record names no
// place for it. Sets of store classes 1 and 2 are the owner's keys,
// certificates and CA bundle, found through the signing key; in other
// classes every item stands alone and the set is the item `item` (placed
// for a write, or for a removal).
std::unique_ptr<SlotStore> open_file_set(T_CONTEXT* ctx, const T_MEDIA_INFO& mi, int storeClass,
                                         int item, bool forWrite);
std::unique_ptr<SlotStore> open_registry_set(T_CONTEXT* ctx, const T_MEDIA_INFO& mi,
                                             int storeClass, int item, bool forWrite);

// Whether the items of a store class make up one set (classes 1 and 2).
inline bool is_key_set_class(int storeClass) { return storeClass == 1 || storeClass == 2; }

}  // namespace tk::media
