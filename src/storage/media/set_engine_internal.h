// The transaction of a set change, over any store that offers slots with
// three copies and a journal (set_store_internal.h):
//
// 1. every new item is written as the staged copy of its slot and flushed;
// 2. the journal, which lists the slots and what happens to each, is
//    written whole: from here on the change counts as made;
// 3. slot by slot, the current copy becomes the kept copy (it leaves the
//    set but stays on the medium) and the staged copy becomes the current
//    one; a slot to be emptied only gives up its current copy;
// 4. the kept copies are removed (secrets shredded), then the journal.
//
// A change cut short anywhere is finished from its journal by the next use
// of the set, or undone when it cannot be finished (a staged copy that is
// missing, a step that keeps failing); without a journal its staged copies
// are removed and nothing else is touched. So the set always ends either
// as it was or as the change made it, and no key is shredded before every
// new item is in place.
#pragma once

#include <string>
#include <vector>

#include "storage/media/set_store_internal.h"

namespace tk::media {

struct Step {
  Slot slot;
  bool put = false;           // the slot takes `data`; else it is emptied
  std::vector<uint8_t> data;  // the owner wipes it when the slot is secret
};

// Runs the steps as one transaction. 0 when the set holds the change; else
// the code of the step that failed (its item in *failedItem, 0 when no
// one item failed), with the set as it was (or, when the change could
// neither be finished nor undone, with the journal left for the next use
// of the set to finish it). Removing an item that is not there is no step.
int run_change(SlotStore& store, const std::vector<Step>& steps, int* failedItem);

// Finishes or undoes the change a journal names, then clears the set's
// leftovers. 0, or the code that stopped it (the journal then stays).
int recover(SlotStore& store);

// The journal's text for steps, and the steps of a text (false for a text
// that is not a journal of this set). Exposed for the tests.
struct Entry {
  Slot slot;
  bool put = false;
  bool hadCurrent = false;  // the slot held an item before the change
};
std::string encode_journal(const SlotStore& store, const std::vector<Entry>& entries);
bool decode_journal(const SlotStore& store, std::string_view text, std::vector<Entry>& out);

}  // namespace tk::media
