#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "env/result.h"
#include "plat/secure.h"
#include "storage/media/set_engine_internal.h"

namespace tk::media {

namespace {

constexpr std::string_view kMagic = "TKSET1";

// A copy read for a comparison, wiped when it goes.
struct ReadCopy {
  std::vector<uint8_t> bytes;
  ~ReadCopy() { plat::secure_wipe(bytes.data(), bytes.size()); }
};

// Whether two copies of a slot hold the same bytes. Stores whose moves are
// not atomic (a value set, then the old one deleted) can be cut between the
// two halves; the copies are then equal and one of them is redundant.
bool same_content(SlotStore& store, const Slot& s, Copy a, Copy b) {
  ReadCopy x, y;
  return store.read(s, a, x.bytes) == T_OK && store.read(s, b, y.bytes) == T_OK &&
         x.bytes.size() == y.bytes.size() && plat::ct_equal(x.bytes, y.bytes);
}

// Carries one slot to the state the change gives it, from whatever state a
// cut left it in.
int forward_put(SlotStore& store, const Entry& e) {
  const Slot& s = e.slot;
  if (!store.exists(s, Copy::staged)) {
    // Done already, or the new item is lost: then the change cannot finish.
    return store.exists(s, Copy::current) ? T_OK : s.writeError;
  }
  if (store.exists(s, Copy::current)) {
    if (store.exists(s, Copy::kept)) {
      // A move cut in half: whichever copy the current one repeats is spare.
      if (same_content(store, s, Copy::current, Copy::staged)) return store.discard(s, Copy::staged);
      if (!same_content(store, s, Copy::current, Copy::kept)) return s.writeError;
      if (const int rc = store.discard(s, Copy::current); rc != T_OK) return rc;
    } else if (const int rc = store.move(s, Copy::current, Copy::kept); rc != T_OK) {
      return rc;
    }
  }
  return store.move(s, Copy::staged, Copy::current);
}

int forward_removal(SlotStore& store, const Entry& e) {
  const Slot& s = e.slot;
  if (!store.exists(s, Copy::current)) return T_OK;
  if (store.exists(s, Copy::kept)) {
    if (same_content(store, s, Copy::current, Copy::kept)) return store.discard(s, Copy::current);
    return s.removeError;  // two different items: nothing here may be dropped
  }
  return store.move(s, Copy::current, Copy::kept);
}

int forward_all(SlotStore& store, const std::vector<Entry>& entries, int* failedItem) {
  for (const Entry& e : entries) {
    const int rc = e.put ? forward_put(store, e) : forward_removal(store, e);
    if (rc == T_OK) continue;
    if (failedItem != nullptr) *failedItem = e.slot.item;
    return rc;
  }
  return T_OK;
}

// Gives one slot its item from before the change back.
int undo(SlotStore& store, const Entry& e) {
  const Slot& s = e.slot;
  if (e.put && store.exists(s, Copy::staged))
    if (const int rc = store.discard(s, Copy::staged); rc != T_OK) return rc;
  if (store.exists(s, Copy::kept)) {
    if (store.exists(s, Copy::current)) {
      const bool repeat = same_content(store, s, Copy::current, Copy::kept);
      if (!e.put && !repeat) return s.removeError;
      // A repeat of the old item (a move cut in half) or the new item.
      const Copy spare = repeat ? Copy::kept : Copy::current;
      if (const int rc = store.discard(s, spare); rc != T_OK) return rc;
      if (repeat) return T_OK;
    }
    return store.move(s, Copy::kept, Copy::current);
  }
  // Nothing kept: the current copy is the old item, or the new one of a
  // slot that was empty before.
  if (e.put && !e.hadCurrent && store.exists(s, Copy::current)) return store.discard(s, Copy::current);
  return T_OK;
}

int undo_all(SlotStore& store, const std::vector<Entry>& entries) {
  int first = T_OK;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const int rc = undo(store, *it);
    if (rc != T_OK && first == T_OK) first = rc;
  }
  if (first != T_OK) return first;
  return store.remove_journal();
}

// The kept copies go (shredded when secret), then the journal; the medium
// then tidies after the slots the change emptied. Failures here leave only
// copies that the next use of the set removes.
void finish(SlotStore& store, const std::vector<Entry>& entries) {
  bool clean = true;
  for (const Entry& e : entries)
    if (store.exists(e.slot, Copy::kept) && store.discard(e.slot, Copy::kept) != T_OK) clean = false;
  if (!clean || store.remove_journal() != T_OK) return;
  std::vector<Slot> emptied;
  for (const Entry& e : entries)
    if (!e.put) emptied.push_back(e.slot);
  if (!emptied.empty()) store.tidy_after_removal(emptied);
}

// Completes a change whose journal is written: forward, once more when a
// step failed (a file held open for a moment), else back.
int complete(SlotStore& store, const std::vector<Entry>& entries, int* failedItem) {
  int rc = forward_all(store, entries, failedItem);
  if (rc != T_OK) rc = forward_all(store, entries, failedItem);
  if (rc == T_OK) {
    finish(store, entries);
    return T_OK;
  }
  undo_all(store, entries);
  return rc;
}

void abandon(SlotStore& store, const std::vector<Step>& steps) {
  for (const Step& s : steps)
    if (s.put && store.exists(s.slot, Copy::staged)) store.discard(s.slot, Copy::staged);
}

}  // namespace

std::string encode_journal(const SlotStore& store, const std::vector<Entry>& entries) {
  std::string text(kMagic);
  text += '\n';
  for (const Entry& e : entries) {
    text += e.put ? 'P' : 'D';
    text += e.hadCurrent ? " 1 " : " 0 ";
    text += store.entry_of(e.slot);
    text += '\n';
  }
  return text;
}

bool decode_journal(const SlotStore& store, std::string_view text, std::vector<Entry>& out) {
  out.clear();
  if (text.substr(0, kMagic.size()) != kMagic) return false;
  text.remove_prefix(kMagic.size());
  if (text.empty() || text.front() != '\n') return false;
  text.remove_prefix(1);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line.size() < 5 || (line[0] != 'P' && line[0] != 'D') || line[1] != ' ' ||
        (line[2] != '0' && line[2] != '1') || line[3] != ' ')
      return false;
    Entry e;
    e.put = line[0] == 'P';
    e.hadCurrent = line[2] == '1';
    if (!store.slot_of(line.substr(4), e.slot)) return false;
    for (const Entry& seen : out)
      if (seen.slot.where == e.slot.where) return false;
    out.push_back(std::move(e));
  }
  return !out.empty();
}

int run_change(SlotStore& store, const std::vector<Step>& steps, int* failedItem) {
  std::vector<Entry> entries;
  std::vector<Slot> alreadyEmpty;
  for (const Step& s : steps) {
    if (s.put || store.exists(s.slot, Copy::current)) continue;
    if (store.missing_removal_fails()) {
      if (failedItem != nullptr) *failedItem = s.slot.item;
      return s.slot.removeError;
    }
    alreadyEmpty.push_back(s.slot);
  }
  for (const Step& s : steps) {
    const bool hadCurrent = store.exists(s.slot, Copy::current);
    if (!s.put && !hadCurrent) continue;  // nothing to take away
    if (s.put) {
      if (const int rc = store.put(s.slot, Copy::staged, s.data); rc != T_OK) {
        abandon(store, steps);
        if (failedItem != nullptr) *failedItem = s.slot.item;
        return rc;
      }
    }
    entries.push_back(Entry{s.slot, s.put, hadCurrent});
  }
  if (entries.empty()) {
    // The medium tidies after an item that was gone already, as after one
    // the change removed.
    if (!alreadyEmpty.empty()) store.tidy_after_removal(alreadyEmpty);
    return T_OK;
  }
  if (const int rc = store.write_journal(encode_journal(store, entries)); rc != T_OK) {
    // A journal that reached the medium all the same decides the change.
    if (!store.journal_present()) {
      abandon(store, steps);
      return rc;
    }
  }
  const int rc = complete(store, entries, failedItem);
  if (rc == T_OK && !alreadyEmpty.empty()) store.tidy_after_removal(alreadyEmpty);
  return rc;
}

int recover(SlotStore& store) {
  if (store.journal_present()) {
    std::string text;
    if (const int rc = store.read_journal(text); rc != T_OK) return rc;
    std::vector<Entry> entries;
    if (decode_journal(store, text, entries)) {
      if (const int rc = complete(store, entries, nullptr); rc != T_OK) return rc;
    } else if (const int rc = store.remove_journal(); rc != T_OK) {
      // Not a journal this toolkit wrote for the set: nothing it names is
      // acted on; the leftovers of the set's own slots are cleared below.
      return rc;
    }
  }
  store.clear_leftovers();
  return T_OK;
}

}  // namespace tk::media
