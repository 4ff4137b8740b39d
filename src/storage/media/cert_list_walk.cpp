// Walking the folders, registry keys and devices of one medium for the
// certificate lists.
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/dn_utils.h"
#include "foundation/text/files.h"
#include "plat/file.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/config/path_macro.h"
#include "storage/config/result_codes.h"
#include "storage/media/cert_list.h"
#include "storage/media/cert_list_walk_internal.h"
#include "storage/media/path_utils.h"
#include "storage/media/registry_store.h"
#include "storage/media/storage_path_internal.h"

namespace tk::media {

namespace {

// Turns the contents of a medium into calls of the node builder. For disks, disk_root gives the
// start folder and walk_folder hands each matching file to add_file, which completes a copy of the
// base record. The other kinds go through walk_non_disk to the registry walk, straight to the
// builder, or to the lister held here. The ListRequest passes through unchanged, and its list
// pointer is where the nodes gather. The lister is shared by all contexts and is null until one is
// installed.
T_TOKEN_CERT_LISTER g_tokenLister = nullptr;

// The cast matters because tolower is undefined for negative values, which bytes above 127 have
// where char is signed.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Avoids a doubled separator after a drive root: "C:\" and "A" give "C:\A", and "C:\A" and "B"
// give "C:\A\B".
std::string join(const std::string& folder, std::string_view name) {
  if (!folder.empty() && folder.back() == '\\') return folder + std::string(name);
  return folder + "\\" + std::string(name);
}

void add_file(T_CONTEXT* ctx, const T_MEDIA_NODE* medium, const T_MEDIA_INFO& base,
              const std::string& root, const std::string& name, const ListRequest& req) {
  T_MEDIA_INFO rec = base;
  // A path or name that would leave no room for the closing zero is skipped, since a cut one would
  // point to another file.
  if (root.size() >= sizeof rec.rootPath || name.size() >= sizeof rec.fileName) return;
  // std::string::copy writes no closing zero, so the cleared buffers supply it; clearing also
  // removes what the base record held there.
  std::memset(rec.rootPath, 0, sizeof rec.rootPath);
  std::memset(rec.fileName, 0, sizeof rec.fileName);
  root.copy(rec.rootPath, sizeof rec.rootPath - 1);
  name.copy(rec.fileName, sizeof rec.fileName - 1);
  rec.pathCategory = 1;
  TI_AddCertNodeFromMedium(ctx->certMgrCtx, medium, &rec, nullptr, req.usage, req.storeClass,
                           req.keyCheck, req.orgFilter, req.list);
}

// The files of one folder that match the pattern.
bool matching_files(const std::string& folder, std::string_view pattern,
                    std::vector<std::string>& out) {
  std::vector<plat::DirEntry> entries;
  if (!plat::list_dir(folder, entries)) return false;
  for (const auto& e : entries)
    if (!e.is_dir && name_matches(pattern, e.name)) out.push_back(e.name);
  return true;
}

int walk_registry(T_CONTEXT* ctx, T_MEDIA_NODE* node, const ListRequest& req) {
  std::array<char, T_REGISTRY_PATH_SIZE> path{};
  // A path that cannot be built or keys that cannot be listed count as a medium without
  // certificates, so the caller sees success.
  if (TI_BuildRegistryListPath(ctx->certMgrCtx, node, req.storeClass, path.data()) != T_OK)
    return T_OK;
  char** names = nullptr;
  int count = 0;
  if (TI_ListRegistryCertKeys(ctx, path.data(), &names, &count) != T_OK) return T_OK;
  T_MEDIA_INFO rec{};
  rec.mediaKind = T_MEDIA_REGISTRY;
  rec.folderScheme = T_SCHEME_TOOLKIT2;
  rec.pathCategory = node->pathCategory;
  // A path that does not fit is left out whole, and the record then keeps an empty root path.
  if (node->path != nullptr && std::strlen(node->path) < sizeof rec.rootPath)
    std::strcpy(rec.rootPath, node->path);
  // One record serves all keys; the key name goes in as the folder argument and tells the
  // certificates apart.
  for (int i = 0; i < count; ++i)
    TI_AddCertNodeFromMedium(ctx->certMgrCtx, node, &rec, names[i], req.usage, req.storeClass,
                             req.keyCheck, req.orgFilter, req.list);
  TI_FreeRegistryNames(ctx, names, count);
  return T_OK;
}

}  // namespace

// Matches greedily and remembers only the last "*". With "*.der" and "a.b.der" the star first
// takes "a", the first "." matches, and "d" fails against "b". The star then grows to "a.b", after
// which ".der" matches to the end.
bool name_matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // Back to just after the star, which now takes one more character of the name. mark only
      // grows, so the loop ends.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern characters left over mean the name was too short: "a?" does not match "a".
  return p == pattern.size();
}

// The backslash is part of the search but the end of the folder name is not: "C:\GPKI\x" and
// "C:\gpkiold" both match, a bare "gpki" does not.
bool is_gpki_path(std::string_view path) {
  std::string lowered(path);
  for (char& c : lowered) c = lower(c);
  return lowered.find("\\gpki") != std::string::npos;
}

bool walk_folder(T_CONTEXT* ctx, const T_MEDIA_NODE* medium, const T_MEDIA_INFO& base,
                 const std::string& folder, std::string_view pattern, bool subfolders,
                 std::string_view rootSuffix, const ListRequest& req) {
  std::vector<plat::DirEntry> entries;
  if (!plat::list_dir(folder, entries)) return false;
  if (!subfolders) {
    for (const auto& e : entries)
      if (!e.is_dir && name_matches(pattern, e.name))
        add_file(ctx, medium, base, folder, e.name, req);
    return true;
  }
  // In this mode files lying directly in folder are not taken, only those one level down.
  for (const auto& sub : entries) {
    if (!sub.is_dir) continue;
    const std::string subfolder = join(folder, sub.name);
    std::vector<std::string> files;
    // A subfolder that cannot be listed is passed over; only the top folder decides the return
    // value.
    if (!matching_files(subfolder, pattern, files)) continue;
    // The files are searched in the subfolder itself, but the suffix goes into the recorded root
    // path: "C:\A\B" with suffix "\X" is recorded as "C:\A\B\X".
    for (const auto& name : files)
      add_file(ctx, medium, base, subfolder + std::string(rootSuffix), name, req);
  }
  return true;
}

// The request's store class is passed on as it is, so the caller must set it. A folder that cannot
// be listed adds nothing and is not reported.
void walk_gpki_ca_folder(T_CONTEXT* ctx, const T_MEDIA_NODE* medium, const ListRequest& req) {
  T_MEDIA_INFO rec{};
  rec.mediaKind = T_MEDIA_FILE;
  rec.folderScheme = T_SCHEME_NPKI;
  walk_folder(ctx, medium, rec, "C:\\GPKI\\CA", "*", false, "", req);
}

// For sub-kind 1 the letter comes from the device word, or else from the first drive found. A
// drive named in the expanded path overrides either. Letter "E" with the remaining path "A" gives
// "E:\A".
std::string disk_root(T_CONTEXT* ctx, const T_MEDIA_NODE& node) {
  char letter = 0;
  const int word = node.devicePort;
  const bool hasLetter = (word >= 'A' && word <= 'Z') || (word >= 'a' && word <= 'z');
  if (node.subKind == 1 && hasLetter) {
    letter = static_cast<char>(node.devicePort);
  } else if (node.subKind == 1) {
    std::array<char, 28> letters{};
    int count = 0;
    if (T_GetDriveLetters(ctx, 0, letters.data(), &count, nullptr) != T_OK || count < 1) return {};
    letter = letters[0];
  }
  if (node.path == nullptr || node.path[0] == '\0') return {};
  char* expanded = nullptr;
  if (T_ExpandPathMacro(ctx->certMgrCtx, node.path, 0, 1, &expanded) != T_OK) return {};
  const std::string path = expanded != nullptr ? expanded : "";
  T_Free(ctx, expanded);
  std::array<char, T_MEDIA_PATH_SIZE> drive{};
  std::array<char, T_MEDIA_PATH_SIZE> rest{};
  if (T_NormalizePath(ctx, path.c_str(), drive.data(), rest.data()) != T_OK) return {};
  if (drive[0] != '\0') letter = drive[0];
  // Other sub-kinds have no fallback letter, so their path must name the drive itself.
  if (letter == 0) return {};
  return std::string(1, letter) + ":\\" + rest.data();
}

std::string root_ca_org(T_CONTEXT* ctx) {
  const T_DEFAULT_CA_INFO* lists = ctx->certMgrCtx->caInfo;
  const T_CA_RECORD* root = lists != nullptr ? lists->rootCa : nullptr;
  if (root == nullptr) return {};
  // An empty CA DN counts as missing, so the directory base DN is used then too.
  const char* dn = root->caDn != nullptr && root->caDn[0] != '\0' ? root->caDn : root->dsBaseDn;
  return dn != nullptr ? org_of(ctx, dn) : std::string();
}

int walk_non_disk(T_CONTEXT* ctx, T_MEDIA_NODE* node, const ListRequest& req) {
  switch (node->kind) {
    case T_MEDIA_REGISTRY:
      return walk_registry(ctx, node, req);
    case T_MEDIA_SMARTCARD:
    case T_MEDIA_USBTOKEN:
    case T_MEDIA_CSP:
      // With a null record the builder makes its own from the medium node.
      TI_AddCertNodeFromMedium(ctx->certMgrCtx, node, nullptr, nullptr, req.usage, req.storeClass,
                               req.keyCheck, req.orgFilter, req.list);
      return T_OK;
    case T_MEDIA_PKCS11: {
      if (g_tokenLister == nullptr) return T_ERR_MEDIA_KIND;
      T_MEDIA_INFO rec{};
      rec.mediaKind = T_MEDIA_PKCS11;
      rec.devicePort = node->devicePort;
      // The count is the size of the record's PIN field, so the node's field must be at least as
      // large.
      std::memcpy(rec.pin, node->devicePin, sizeof rec.pin);
      return g_tokenLister(ctx, node, &rec, req.storeClass, req.list);
    }
    default:
      return T_ERR_MEDIA_KIND;
  }
}

}  // namespace tk::media

// A later call replaces the earlier lister, and null removes it.
void TI_SetTokenCertLister(T_TOKEN_CERT_LISTER lister) { tk::media::g_tokenLister = lister; }
