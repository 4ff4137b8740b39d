// The file-name rules of file media, worked out after the folder. Each
// step may name the item; a name found in a later step replaces an earlier
// one whole, and an item no step names has an empty name.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/dn_utils.h"
#include "plat/file.h"
#include "storage/config/result_codes.h"
#include "storage/media/path_component.h"
#include "storage/media/set_names_internal.h"
#include "storage/media/storage_path_internal.h"

namespace tk::media {

namespace {

constexpr std::array<const char*, 4> kGpkiSuffixes = {"sig.key", "env.key", "sig.cer", "env.cer"};
constexpr std::array<const char*, 6> kDefaultNames = {"signPri.key", "kmPri.key", "signCert.der",
                                                      "kmCert.der",  "CaPubs",    "cert.crl"};

bool is_key_or_cert(int item) { return item >= T_ITEM_SIGN_KEY && item <= T_ITEM_KM_CERT; }

// The CN of the DN, else its first OU (upper-cased); empty when neither.
std::string holder_name(T_CONTEXT* ctx, const std::string& dn) {
  if (dn.empty()) return {};
  char* out = nullptr;
  if (T_GetCNFromDN(ctx, dn.c_str(), &out) != T_OK) {
    T_Free(ctx, out);
    out = nullptr;
    if (T_GetOUFromDN(ctx, dn.c_str(), &out) != T_OK) {
      T_Free(ctx, out);
      return {};
    }
  }
  std::string name = out != nullptr ? out : "";
  T_Free(ctx, out);
  return name;
}

std::string gpki_name(const std::string& prefix, int item) {
  return prefix + "_" + kGpkiSuffixes[static_cast<std::size_t>(item - 1)];
}

// The government-PKI names of an item for a holder: 0, or 40003.
int gpki_item_name(const std::string& holder, int item, std::optional<std::string>& name) {
  if (is_key_or_cert(item))
    name = gpki_name(holder, item);
  else if (item == T_ITEM_CA_CERTS)
    name = "CaPubs";
  else if (item == T_ITEM_CRL)
    name = "cert.crl";
  else
    return T_ERR_MEDIA_ITEM;
  return T_OK;
}

// The part of a file name before its last "_" that is not its first
// character; empty when there is none.
std::string name_prefix(const std::string& file) {
  const std::size_t cut = file.rfind('_');
  return cut == std::string::npos || cut == 0 ? std::string() : file.substr(0, cut);
}

std::optional<std::string> first_der_file(const std::string& folder) {
  std::vector<plat::DirEntry> entries;
  if (!plat::list_dir(folder, entries)) return std::nullopt;
  for (const plat::DirEntry& e : entries)
    if (!e.is_dir && e.name.find(".der") != std::string::npos && !is_change_file_name(e.name))
      return e.name;
  return std::nullopt;
}

struct NameInputs {
  T_CONTEXT* ctx;
  int scheme;
  int item;
  int storeClass;
  std::string file;    // the record's file name
  std::string user;    // the user folder as the folder rules left it
  std::string holder;  // N
  bool government;
};

// Without a file name, for a government-PKI user folder.
int gpki_user_step(const NameInputs& in, std::optional<std::string>& name) {
  if (in.item == T_ITEM_CRL) {
    name = "cert.crl";
    return T_OK;
  }
  if (in.storeClass == T_CLASS_OWN || in.storeClass == T_CLASS_OTHER ||
      in.storeClass == T_CLASS_ANY)
    return gpki_item_name(in.holder, in.item, name);
  if (in.storeClass == T_CLASS_CA) name = in.holder + ".cer";
  return T_OK;
}

// Scheme 4 with a file name or a government-PKI user folder.
int gpki_scheme_step(const NameInputs& in, std::optional<std::string>& name) {
  if (in.file.empty()) return T_OK;  // the name of the first step, or none
  if (in.storeClass == T_CLASS_CA || in.storeClass == T_CLASS_ROOT) {
    name = in.file;
    return T_OK;
  }
  return gpki_item_name(name_prefix(in.file), in.item, name);
}

// Every scheme but 4.
int other_scheme_step(const NameInputs& in, const std::string& folder,
                      std::optional<std::string>& name) {
  if (!in.file.empty()) {
    name = in.file;
    return T_OK;
  }
  const bool ca_cert = (in.item == T_ITEM_SIGN_CERT || in.item == T_ITEM_KM_CERT) &&
                       (in.storeClass == T_CLASS_CA || in.storeClass == T_CLASS_ROOT);
  if (ca_cert && in.scheme == T_SCHEME_NPKI) {
    const std::string org = org_of(in.ctx, in.user);
    name = org.empty() ? std::string("ca.der") : org + ".der";
  } else if (ca_cert) {
    if (auto found = first_der_file(folder))
      name = *found;
    else if (!name)
      return T_ERR_FILE_READ;
  } else if (in.item >= T_ITEM_SIGN_KEY && in.item <= T_ITEM_CRL) {
    name = kDefaultNames[static_cast<std::size_t>(in.item - 1)];
  } else {
    return T_ERR_MEDIA_ITEM;
  }
  return T_OK;
}

int name_steps(const NameInputs& in, const std::string& folder, std::optional<std::string>& name) {
  if (in.file.empty() && in.government)
    if (const int rc = gpki_user_step(in, name); rc != T_OK) return rc;
  if (in.scheme != T_SCHEME_GPKI) return other_scheme_step(in, folder, name);
  if (in.file.empty() && !in.government) return gpki_item_name(in.holder, in.item, name);
  return gpki_scheme_step(in, name);
}

}  // namespace

int item_file_name(T_CONTEXT* ctx, const T_MEDIA_INFO& mi, int item, int storeClass,
                   const std::string& folder, std::string& name) {
  NameInputs in{ctx,
                mi.folderScheme,
                item,
                storeClass,
                std::string(field_text(mi.fileName)),
                std::string(field_text(mi.userFolder)),
                {},
                false};
  in.holder = holder_name(ctx, in.user);
  if (!in.user.empty()) {
    int government = 0;
    T_IsGPKIDN(ctx, in.user.c_str(), &government);
    in.government = government == 1;
  }
  std::optional<std::string> found;
  if (const int rc = name_steps(in, folder, found); rc != T_OK) return rc;
  name = found.value_or(std::string());
  if (!name.empty() && !is_safe_path_component(name)) return T_ERR_MEDIA_INPUT;
  return name.size() < T_MEDIA_PATH_SIZE ? T_OK : T_ERR_MEDIA_INPUT;
}

}  // namespace tk::media
