// Every change of a certificate set on its medium is one transaction: the
// set ends either as it was or with the whole change, whatever fails or
// stops the process on the way, and a private key is destroyed only once
// its file has left the set and every new item is in place.
//
// On file media and in the registry store a change stages its new items
// beside the set, writes an intent record (the journal) and then moves the
// items into place (set_engine_internal.h); the next use of the set, by
// any process, finishes or undoes a change that was cut short and clears
// its leftovers. A system file lock per set (released when its holder
// dies) keeps two processes from changing one set at once. Device media
// (smart card, USB token, PKCS#11 token, CryptoAPI provider) cannot stage
// anything: their items are changed one after the other, and the items
// already changed are put back when a later one fails.
#pragma once

#include <memory>

#include "env/context.h"
#include "env/cssm_data.h"
#include "storage/media/media_info.h"

// Another process kept the set locked for the whole wait.
inline constexpr int T_ERR_SET_BUSY = 40030;

namespace tk::media {

class SetChange {
 public:
  // Opens a change of the set that the record and store class name: takes
  // the set's lock and finishes what an earlier change left. The record
  // must outlive the change; its item paths are worked out as the item
  // operations work them out (which may cut its user folder).
  SetChange(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int storeClass);
  // A change that was not committed changes nothing.
  ~SetChange();
  SetChange(const SetChange&) = delete;
  SetChange& operator=(const SetChange&) = delete;

  // 0 when the change is open; else the code that refused it (stored):
  // 40000, 40001, 40002, the lock's 40030, or the code of finishing an
  // earlier change.
  int status() const;

  // An item as the set holds it now (a new block in out, T_Free by the
  // caller). The codes of T_ReadMediaItem.
  int read(int item, CSSM_DATA* out);
  // Stages a new item, or the removal of one; a later step for the same
  // item replaces an earlier one. 0, or the code of the item's path.
  int write(int item, const CSSM_DATA* data);
  int remove(int item);
  // Makes the staged steps, all or none. 0, or the code of the step that
  // failed (stored); the change is over either way.
  int commit();
  // After a failed commit: the item whose step failed (0 when no one item
  // did, as when the intent record could not be written).
  int failed_item() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// What every read of an own or another person's set does first: when the
// set shows signs of a change cut short, finishes or undoes it and clears
// the leftovers (waiting only briefly for another process that holds the
// set). 0, or the code that stopped it; the context's result is left alone.
int recover_set(T_CONTEXT* ctx, const T_MEDIA_INFO* mi, int storeClass);

}  // namespace tk::media
