// The walks behind the certificate lists, shared by the accredited-PKI and
// government-PKI variants.
#pragma once

#include <string>
#include <string_view>

#include "env/context.h"
#include "storage/config/ca_list.h"
#include "storage/media/cert_node.h"
#include "storage/media/media_info.h"

namespace tk::media {

// One walk's fixed arguments.
struct ListRequest {
  int storeClass;
  int usage;
  int keyCheck;
  const char* orgFilter;
  T_CERT_NODE** list;
};

// True for the head of an empty media list (no name, path, link or kind).
inline bool is_empty_media_head(const T_MEDIA_NODE& n) {
  return n.name == nullptr && n.path == nullptr && n.next == nullptr && n.kind == 0;
}

// True when a file name matches a pattern of "*" and "?" without regard to
// ASCII case, as the Windows file search matches it.
bool name_matches(std::string_view pattern, std::string_view name);

// True when a path holds "\gpki" (any case): the government PKI's media.
bool is_gpki_path(std::string_view path);

// Every file of folder matching pattern goes to the node builder with the
// folder as root path (path category 1) and its name as file name; with
// subfolders, the same for each folder one level down (rootSuffix after
// the subfolder's path). False when the folder cannot be listed.
bool walk_folder(T_CONTEXT* ctx, const T_MEDIA_NODE* medium, const T_MEDIA_INFO& base,
                 const std::string& folder, std::string_view pattern, bool subfolders,
                 std::string_view rootSuffix, const ListRequest& req);

// The disk root of a medium node: its path with the macros expanded, on
// the node's drive when the path names none. Empty when there is no drive
// to search or the path does not expand.
std::string disk_root(T_CONTEXT* ctx, const T_MEDIA_NODE& node);

// The organisation of the root CA's DN (the ROOTCA entry's CA_DN, else its
// directory base DN); empty when there is none.
std::string root_ca_org(T_CONTEXT* ctx);

// Every file of the government PKI's CA folder "C:\GPKI\CA", as store
// class 3 (once per listing, whatever the number of disk media).
void walk_gpki_ca_folder(T_CONTEXT* ctx, const T_MEDIA_NODE* medium, const ListRequest& req);

// Lists the registry medium node, the device media and the PKCS#11 token
// media (the non-disk kinds); 40002 for a kind without a walk.
int walk_non_disk(T_CONTEXT* ctx, T_MEDIA_NODE* node, const ListRequest& req);

}  // namespace tk::media
