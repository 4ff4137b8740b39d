// The slots of a set on file media: each item is a file; its staged and
// kept copies are files beside it named with the suffixes of
// set_names_internal.h; the journal lies beside the set's signing key.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "env/result.h"
#include "storage/config/result_codes.h"
#include "storage/keys/key_shredding.h"
#include "storage/media/media_ops.h"
#include "storage/media/path_component.h"
#include "storage/media/set_names_internal.h"
#include "storage/media/set_store_internal.h"
#include "storage/media/storage_path.h"
#include "storage/media/storage_path_internal.h"

namespace tk::media {

namespace {

// Gives a change to several files its single steps: placing, writing, renaming and discarding
// copies, and keeping a journal. open_file_set works out the paths from a record, and the first
// becomes the anchor, from which the journal's path, the lock name and the relative entries are
// derived. slot_of turns journal entries back into slots, but only within the folders the store
// knows. The caller sets the order of the steps; needs_recovery and clear_leftovers deal with
// files that an interrupted change left behind.
struct FilePath {
  std::string folder;  // without a trailing backslash
  std::string name;
  std::string full() const { return folder + "\\" + name; }
};

struct ItemPath {
  int item;
  FilePath path;
};

std::string without_trailing_separators(std::string folder) {
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

// Empty parts are dropped, so C:\a\\b/ gives C:, a and b. A leading separator is lost too, and
// slot_of has to put it back.
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  std::string part;
  for (const char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) out.push_back(part);
  return out;
}

// Windows compares names without regard to case; so does every check here.
std::string folded(std::string_view s) {
  std::string out(s);
  // The cast keeps bytes above 127 from reaching toupper as negative values, for which its
  // behaviour is undefined.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool same_folder(std::string_view a, std::string_view b) {
  return folded(without_trailing_separators(std::string(a))) ==
         folded(without_trailing_separators(std::string(b)));
}

// The path of `to` (a folder and a name) relative to the folder `from`.
std::string relative_path(const std::string& from, const FilePath& to) {
  // From the folder E:\certs\USER\a to x.der in E:\certs\CA, two parts are shared, USER and a
  // become two steps up, and the result is ..\..\CA\x.der.
  const auto a = components(from);
  const auto b = components(to.folder);
  std::size_t common = 0;
  while (common < a.size() && common < b.size() && folded(a[common]) == folded(b[common])) ++common;
  std::string out;
  for (std::size_t i = common; i < a.size(); ++i) out += "..\\";
  for (std::size_t i = common; i < b.size(); ++i) out += b[i] + "\\";
  return out + to.name;
}

std::string copy_path(const Slot& s, Copy c) {
  switch (c) {
    case Copy::staged:
      return s.where + std::string(kStagedSuffix);
    case Copy::kept:
      return s.where + std::string(kKeptSuffix);
    case Copy::current:
      break;
  }
  return s.where;
}

int staging_code(plat::FileStatus st) {
  switch (st) {
    case plat::FileStatus::ok:
      return T_OK;
    case plat::FileStatus::bad_path:
    case plat::FileStatus::create_failed:
      return T_ERR_FILE_OPEN;
    default:
      return T_ERR_FILE_WRITE;
  }
}

class FileSetStore final : public SlotStore {
 public:
  // items must not be empty, as the first one becomes the anchor. Slots are added in order because
  // slot_at looks at the earlier ones: a later item at the path of a key is marked secret too.
  FileSetStore(T_CONTEXT* ctx, bool keySet, const std::vector<ItemPath>& items)
      : ctx_(ctx), keySet_(keySet), anchor_(items.front().path) {
    for (const auto& [item, p] : items) {
      slots_.push_back(slot_at(p, item == T_ITEM_SIGN_KEY || item == T_ITEM_KM_KEY));
      slots_.back().item = item;
      if (std::none_of(folders_.begin(), folders_.end(),
                       [&](const std::string& f) { return same_folder(f, p.folder); }))
        folders_.push_back(p.folder);
    }
    journal_ = anchor_.full() + std::string(kJournalSuffix);
    journalStaged_ = journal_ + std::string(kStagedSuffix);
  }

  // Folding the case gives one lock name to records that spell the same anchor path in different
  // case.
  std::string lock_name() const override { return "FILE:" + folded(anchor_.full()); }

  int locate(T_MEDIA_INFO* mi, int item, int storeClass, bool forWrite, Slot& out) override {
    FilePath p;
    if (const int rc = item_path(ctx_, mi, item, storeClass, forWrite, p); rc != T_OK) return rc;
    // The items of a key set share its folders; items that stand alone may
    // be changed together wherever they lie.
    if (!in_set_folder(p.folder)) {
      if (keySet_) return T_ERR_MEDIA_INPUT;
      // Remembering the folder lets slot_of accept journal entries for this item later.
      folders_.push_back(p.folder);
    }
    out = slot_at(p, item == T_ITEM_SIGN_KEY || item == T_ITEM_KM_KEY);
    out.item = item;
    return T_OK;
  }

  const std::vector<Slot>& set_slots() const override { return slots_; }

  bool exists(const Slot& s, Copy c) override { return file_ops().exists(copy_path(s, c)); }

  int read(const Slot& s, Copy c, std::vector<uint8_t>& out) override {
    return file_ops().read(copy_path(s, c), out) == plat::FileStatus::ok ? T_OK : T_ERR_FILE_READ;
  }

  int put(const Slot& s, Copy c, std::span<const uint8_t> data) override {
    const std::string path = copy_path(s, c);
    // An old copy goes through discard, so a secret one is shredded before its name is used again.
    // If it cannot be removed, nothing is written.
    if (file_ops().exists(path))
      if (const int rc = discard(s, c); rc != T_OK) return rc;
    return staging_code(file_ops().write_new(path, data));
  }

  int move(const Slot& s, Copy from, Copy to) override {
    return file_ops().rename(copy_path(s, from), copy_path(s, to)) ? T_OK : T_ERR_FILE_WRITE;
  }

  int discard(const Slot& s, Copy c) override { return destroy(copy_path(s, c), s.secret); }

  bool journal_present() override { return file_ops().exists(journal_); }

  int read_journal(std::string& text) override {
    std::vector<uint8_t> bytes;
    if (file_ops().read(journal_, bytes) != plat::FileStatus::ok) return T_ERR_FILE_READ;
    text.assign(bytes.begin(), bytes.end());
    return T_OK;
  }

  int write_journal(std::string_view text) override {
    // The text goes to the staged name first and the rename comes last, so a failed write leaves
    // the journal's real name untouched.
    if (file_ops().exists(journalStaged_) && !file_ops().remove(journalStaged_))
      return T_ERR_FILE_WRITE;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
    if (const int rc = staging_code(file_ops().write_new(journalStaged_, bytes)); rc != T_OK)
      return rc;
    return file_ops().rename(journalStaged_, journal_) ? T_OK : T_ERR_FILE_WRITE;
  }

  int remove_journal() override {
    return !file_ops().exists(journal_) || file_ops().remove(journal_) ? T_OK : T_ERR_MEDIA_REMOVE;
  }

  std::string entry_of(const Slot& s) const override {
    const FilePath p = split(s.where);
    // Entries relative to the anchor hold no drive letter when the folders share a drive, so they
    // still resolve if the medium appears under another letter.
    return relative_path(anchor_.folder, p);
  }

  bool slot_of(std::string_view entry, Slot& out) const override {
    auto folder = components(anchor_.folder);
    const auto parts = components(entry);
    if (parts.empty()) return false;
    // Undoes relative_path: from the anchor folder E:\certs\USER\a, the entry ..\..\CA\x.der drops
    // two parts and adds CA, giving E:\certs\CA. The last part is the file name and is left out of
    // the walk.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      if (parts[i] == "..") {
        if (folder.empty()) return false;
        folder.pop_back();
      } else if (is_safe_path_component(parts[i])) {
        folder.push_back(parts[i]);
      } else {
        return false;
      }
    }
    const std::string& name = parts.back();
    if (!is_safe_path_component(name) || is_change_file_name(name)) return false;
    // A host path keeps its leading separator.
    std::string joined = anchor_.folder.substr(0, anchor_.folder.find_first_not_of("\\/"));
    for (std::size_t i = 0; i < folder.size(); ++i) joined += (i == 0 ? "" : "\\") + folder[i];
    // A journal names slots of its own set only: a hostile one on a
    // removable disk cannot point the recovery at other files.
    if (!in_set_folder(joined)) return false;
    // An entry does not say which item it is, so secret starts as false and slot_at raises it for
    // a known key path; item is not set here.
    out = slot_at(FilePath{joined, name}, false);
    return true;
  }

  bool needs_recovery() override {
    for (const std::string& folder : folders_) {
      std::vector<plat::DirEntry> entries;
      if (!file_ops().list(folder, entries)) continue;
      for (const plat::DirEntry& e : entries)
        if (!e.is_dir && is_leftover(folder, e.name)) return true;
    }
    return false;
  }

  void clear_leftovers() override {
    // The journal is not consulted: staged copies go even if it lists them, so whatever is to be
    // finished from it must be finished before this call. A kept copy is surplus if the current
    // file exists; if not, it is moved back to take that place. Failures are ignored, so one slot
    // does not hold up the rest.
    for (const Slot& s : slots_) {
      if (exists(s, Copy::staged)) discard(s, Copy::staged);
      if (exists(s, Copy::kept)) {
        if (exists(s, Copy::current))
          discard(s, Copy::kept);
        else
          move(s, Copy::kept, Copy::current);
      }
    }
    if (file_ops().exists(journalStaged_)) file_ops().remove(journalStaged_);
    // What whole-file writes of the set's items left behind.
    for (const std::string& folder : folders_) {
      std::vector<plat::DirEntry> entries;
      if (!file_ops().list(folder, entries)) continue;
      for (const plat::DirEntry& e : entries) {
        if (e.is_dir) continue;
        for (const Slot& s : slots_) {
          const FilePath p = split(s.where);
          // The folder is compared as well as the name, since two slots may have the same file
          // name in different folders.
          if (same_folder(p.folder, folder) && plat::is_write_temp_of(e.name, p.name))
            destroy(folder + "\\" + e.name, s.secret);
        }
        if (same_folder(anchor_.folder, folder) &&
            plat::is_write_temp_of(e.name, split(journal_).name))
          file_ops().remove(folder + "\\" + e.name);
      }
    }
  }

  void tidy_after_removal(const std::vector<Slot>& emptied) override {
    std::vector<std::string> done;
    for (const Slot& s : emptied) {
      const std::string folder = split(s.where).folder;
      // A folder is tidied once, however many of its files were emptied; spellings that differ
      // only in case count as the same.
      if (std::any_of(done.begin(), done.end(),
                      [&](const std::string& f) { return same_folder(f, folder); }))
        continue;
      done.push_back(folder);
      tidy_folder(folder);
    }
  }

  // 0, or the code of the record's path rules (40001 without a root path).
  static int item_path(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass, bool forWrite,
                       FilePath& out) {
    if (mi->rootPath[0] == '\0') return T_ERR_MEDIA_INPUT;
    if (!forWrite && storeClass == T_CLASS_ROOT) {
      // Root certificates are removed by the name of the listed file.
      out = FilePath{without_trailing_separators(std::string(field_text(mi->rootPath))),
                     std::string(field_text(mi->fileName))};
      return is_safe_path_component(out.name) ? T_OK : T_ERR_MEDIA_INPUT;
    }
    std::array<char, T_MEDIA_PATH_SIZE> dir{};
    std::array<char, T_MEDIA_PATH_SIZE> file{};
    const int rc =
        T_GetFullFileName(ctx, mi, item, storeClass, forWrite ? 1 : 0, dir.data(), file.data());
    if (rc != T_OK) return rc;
    out = FilePath{without_trailing_separators(dir.data()), file.data()};
    // item_file_name can succeed with an empty name, but a slot needs a file, so that is an error
    // here.
    return out.name.empty() || !is_safe_path_component(out.name) ? T_ERR_MEDIA_INPUT : T_OK;
  }

 private:
  static FilePath split(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return FilePath{"", path};
    return FilePath{path.substr(0, cut), path.substr(cut + 1)};
  }

  // item is left to the constructor and locate. If a caller names the signing key's path as a
  // certificate, the flag comes in false and the match with the known slot makes it true, so
  // destroy will shred the file.
  Slot slot_at(const FilePath& p, bool secret) const {
    Slot s;
    s.where = p.full();
    s.writeError = T_ERR_FILE_WRITE;
    s.removeError = T_ERR_MEDIA_REMOVE;
    s.secret = secret;
    // A private key stays a secret whatever item a caller names it by.
    for (const Slot& known : slots_)
      if (known.secret && folded(known.where) == folded(s.where)) s.secret = true;
    return s;
  }

  bool in_set_folder(std::string_view folder) const {
    return std::any_of(folders_.begin(), folders_.end(),
                       [&](const std::string& f) { return same_folder(f, folder); });
  }

  bool is_leftover(const std::string& folder, const std::string& name) const {
    if (same_folder(folder, anchor_.folder)) {
      const std::string journalName = split(journal_).name;
      if (name == journalName || name == split(journalStaged_).name ||
          plat::is_write_temp_of(name, journalName))
        return true;
    }
    for (const Slot& s : slots_) {
      const FilePath p = split(s.where);
      if (!same_folder(p.folder, folder)) continue;
      if (name == p.name + std::string(kStagedSuffix) || name == p.name + std::string(kKeptSuffix) ||
          plat::is_write_temp_of(name, p.name))
        return true;
    }
    return false;
  }

  // Removes a file; a secret one is shredded first (a file that cannot be
  // shredded is still removed: it leaves the set either way).
  int destroy(const std::string& path, bool secret) {
    if (!file_ops().exists(path)) return T_OK;
    if (secret) {
      // Whatever the shredder stores in lastError is undone, since a failed shredding is not the
      // result of this call.
      const int saved = ctx_->lastError;
      TI_ShredKeyFile(ctx_, path.c_str());
      ctx_->lastError = saved;
    }
    return file_ops().remove(path) ? T_OK : T_ERR_MEDIA_REMOVE;
  }

  // A "CaPubs" bundle left alone belongs to no certificate; an empty folder
  // holds no item.
  void tidy_folder(const std::string& folder) {
    std::vector<plat::DirEntry> entries;
    if (!file_ops().list(folder, entries)) return;
    if (entries.size() == 1) {
      const std::string bundle = folder + "\\CaPubs";
      // The list is cleared only when the removal worked, so a folder that still holds the bundle
      // is not removed.
      if (file_ops().exists(bundle) && file_ops().remove(bundle)) entries.clear();
    }
    if (entries.empty()) plat::remove_dir(folder);
  }

  T_CONTEXT* ctx_;
  bool keySet_;
  FilePath anchor_;
  std::vector<Slot> slots_;
  // Limits which journal entries resolve and which folders are searched for leftovers; locate may
  // add to it.
  std::vector<std::string> folders_;
  std::string journal_;
  std::string journalStaged_;
};

// The items that make up the set of a record, placed as its signing key
// places them: from a copy of the record without its file name (which
// would name every item alike), except in the government layout, whose
// names are built from it.
std::vector<ItemPath> key_set_items(T_CONTEXT* ctx, const T_MEDIA_INFO& mi, int storeClass) {
  std::vector<ItemPath> out;
  for (int item = T_ITEM_SIGN_KEY; item <= T_ITEM_CA_CERTS; ++item) {
    // Every item starts from a fresh copy, so nothing the path lookup writes into the record
    // reaches the next item.
    T_MEDIA_INFO copy = mi;
    copy.vidRandom = T_MEDIA_BYTES{0, nullptr};
    if (copy.folderScheme != T_SCHEME_GPKI) copy.fileName[0] = '\0';
    FilePath p;
    const int saved = ctx->lastError;
    // An item without a path is left out and its error code is undone; if the signing key has
    // none, the next item found becomes the anchor.
    if (FileSetStore::item_path(ctx, &copy, item, storeClass, false, p) == T_OK)
      out.push_back(ItemPath{item, p});
    ctx->lastError = saved;
  }
  return out;
}

}  // namespace

// Null means that no path could be worked out, with lastError as it was before. A key-set class
// for which no item has a path falls back to the single item asked for.
std::unique_ptr<SlotStore> open_file_set(T_CONTEXT* ctx, const T_MEDIA_INFO& mi, int storeClass,
                                         int item, bool forWrite) {
  std::vector<ItemPath> items;
  if (is_key_set_class(storeClass)) items = key_set_items(ctx, mi, storeClass);
  const bool keySet = !items.empty();
  if (items.empty()) {
    T_MEDIA_INFO copy = mi;
    copy.vidRandom = T_MEDIA_BYTES{0, nullptr};
    FilePath p;
    const int saved = ctx->lastError;
    const int rc = FileSetStore::item_path(ctx, &copy, item, storeClass, forWrite, p);
    ctx->lastError = saved;
    if (rc != T_OK) return nullptr;
    items.push_back(ItemPath{item, p});
  }
  return std::make_unique<FileSetStore>(ctx, keySet, items);
}

}  // namespace tk::media
