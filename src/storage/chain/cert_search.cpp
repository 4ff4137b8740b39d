/*
 * Checks the arguments of a certificate search, splits the name text and passes the names to the
 * local half, the directory half or both, which append what they find to the caller's list. The
 * server certificate takes another path: it is read straight from its file and appended under the
 * first name. The product folder and the search drive are process-wide values, so they must be set
 * before the call that uses them.
 */
#include "storage/chain/cert_search.h"

#include <string>

#include "env/result.h"
#include "foundation/text/files.h"
#include "plat/system.h"
#include "storage/chain/cert_search_internal.h"
#include "storage/chain/chain_support.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/media/cert_list.h"

namespace {

using tk::chain::kNothingFound;

constexpr int kLocalOnly = 1;
constexpr int kDirectoriesOnly = 2;

std::string product_folder;
char search_drive = 'C';

bool usage_known(int usage) { return usage == T_ITEM_SIGN_CERT || usage == T_ITEM_KM_CERT; }

// The split names, freed with the scope.
class Names {
 public:
  explicit Names(T_CONTEXT* ctx) : ctx_(ctx) {}
  ~Names() { TI_ClearStringList(ctx_, &list_); }
  Names(const Names&) = delete;
  Names& operator=(const Names&) = delete;
  // Dereferences the context, so callers check ctx and certMgrCtx before they build a Names.
  int split(const char* text) { return T_SplitCaNames(ctx_->certMgrCtx, text, &list_); }
  const T_STRING_LIST& list() const { return list_; }
  bool none() const {
    for (int i = 0; i < list_.count; ++i)
      if (list_.texts[i][0] != '\0') return false;
    return true;
  }

 private:
  T_CONTEXT* ctx_;
  T_STRING_LIST list_{0, nullptr};
};

int find(T_CONTEXT* ctx, const char* names, const T_MEDIA_INFO* limit, int usage, int mode,
         T_NAMED_CERT_ENTRY** out) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (names == nullptr) return TI_SetResult(ctx, T_ERR_NO_NAMES);
  if (!usage_known(usage)) return TI_SetResult(ctx, T_ERR_MEDIA_ITEM);
  if (out == nullptr) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  Names split(ctx);
  if (const int rc = split.split(names); rc != 0) return rc;
  if (split.none()) return TI_SetResult(ctx, 0);
  // Any mode but 1 and 2 runs both halves. The local result is then dropped, so a missing medium
  // or an unmatched name does not stop the directory half, which skips names already in *out.
  if (mode != kDirectoriesOnly) {
    const int rc = tk::chain::find_local(ctx, split.list(), usage, limit, out);
    if (mode == kLocalOnly) return rc;
  }
  return tk::chain::find_in_directories(ctx, split.list(), usage, out);
}

// "<drive>:\Program Files[ (x86)]\<product folder>\Server.der".
std::string server_cert_path() {
  // With a Windows folder of "D:\Windows", a WOW64 process and the product folder "X\Y", this
  // gives "D:\Program Files (x86)\X\Y\Server.der".
  const std::string windows = plat::windows_dir();
  const char drive = windows.empty() ? 'C' : windows[0];
  const char* programs = plat::is_wow64() ? ":\\Program Files (x86)\\" : ":\\Program Files\\";
  return std::string(1, drive) + programs + product_folder + "\\Server.der";
}

bool append_server_cert(T_CONTEXT* ctx, const char* name, int usage, T_NAMED_CERT_ENTRY** out) {
  T_MEDIA_NODE* disk = T_FindMediaNode(ctx, nullptr, 1, 14, 3, T_GetMediaList(ctx));
  if (disk == nullptr || out == nullptr || !usage_known(usage) || product_folder.empty())
    return false;
  tk::chain::Buffer cert(ctx);
  const bool read = T_ReadFile(ctx, server_cert_path().c_str(), cert.get()) == 0 && !cert.empty();
  const bool appended = read && T_AppendNamedCert(ctx, name, cert.view(), out) == 0;
  // Runs even when the read or the append failed. Pointers to the disk's certificate nodes of this
  // usage must not be kept across the call.
  T_FreeMediaCertLists(ctx, disk, usage);
  return appended;
}

}  // namespace

int T_FindCerts(T_CONTEXT* ctx, const char* names, int usage, int mode, T_NAMED_CERT_ENTRY** out) {
  return find(ctx, names, nullptr, usage, mode, out);
}

int T_FindCertsInMedia(T_CONTEXT* ctx, const char* names, const T_MEDIA_INFO* mi, int usage,
                       int mode, T_NAMED_CERT_ENTRY** out) {
  // The zeroed record has an empty user folder. Passing it instead of null still selects the hard
  // disk and the validity check, but sets no folder limit.
  static const T_MEDIA_INFO kWholeDisk{};
  return find(ctx, names, mi != nullptr ? mi : &kWholeDisk, usage, mode, out);
}

int T_GetServerCert(T_CONTEXT* ctx, const char* names, int usage, int mode,
                    T_NAMED_CERT_ENTRY** out) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (names == nullptr) return TI_SetResult(ctx, T_ERR_NO_NAMES);
  Names split(ctx);
  if (const int rc = split.split(names); rc != 0) return rc;
  const T_STRING_LIST& list = split.list();
  int first = 0;
  while (first < list.count && list.texts[first][0] == '\0') ++first;
  if (first == list.count) return TI_SetResult(ctx, 0);
  const bool appended = append_server_cert(ctx, list.texts[first], usage, out);
  // The append can fail for several reasons, and mode 1 folds them all into 70006; the other modes
  // report 0 either way.
  return TI_SetResult(ctx, mode == kLocalOnly && !appended ? kNothingFound : 0);
}

void TI_SetProductFolderName(const char* name) { product_folder = name != nullptr ? name : ""; }

void TI_SetCertSearchDrive(char letter) { search_drive = letter; }

char TI_CertSearchDrive() { return search_drive; }
