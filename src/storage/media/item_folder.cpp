// The folder rules of file media. The folder starts as the root path; a
// record whose path category is nonzero names its folder already.
#include <cstring>
#include <string>
#include <vector>

#include "env/result.h"
#include "foundation/text/dn_utils.h"
#include "storage/config/result_codes.h"
#include "storage/media/path_component.h"
#include "storage/media/path_utils.h"
#include "storage/media/storage_path_internal.h"

namespace tk::media {

namespace {

std::string_view slot(const T_CERTMGR_CONTEXT& cm, T_FOLDER_SLOT s) {
  return field_text(cm.folders.names[s]);
}

// Defined by exclusion, like the last branch of item_folder: schemes 0 and 2 count, and so would
// an unlisted 7. Keep the two in step, or a scheme would get a toolkit folder without the cut and
// the closing backslash.
bool is_toolkit_layout(int scheme) {
  return scheme != T_SCHEME_USER && scheme != T_SCHEME_NPKI && scheme != T_SCHEME_GPKI;
}

// Shortens the record itself, so the caller sees the cut as well: "cn=a?x" becomes "cn=a". The
// search is bounded by the size of the field, not by a terminator.
void cut_at_question_mark(T_MEDIA_INFO& mi) {
  if (char* q = static_cast<char*>(std::memchr(mi.userFolder, '?', sizeof mi.userFolder)))
    *q = '\0';
}

std::string user_of(const T_MEDIA_INFO& mi) { return std::string(field_text(mi.userFolder)); }

// The CA folder is made at once, whether or not the caller asked for
// folders; the read that follows looks for its ".der" file there.
void make_now(T_CONTEXT* ctx, const std::string& folder) {
  std::vector<char> path(folder.begin(), folder.end());
  path.push_back('\0');
  T_CreateFolders(ctx, path.data());
}

// Schemes 0 and 2, and any scheme the others do not name.
int toolkit_folder(T_CONTEXT* ctx, const T_CERTMGR_CONTEXT& cm, T_MEDIA_INFO& mi, int item,
                   int storeClass, PathBuilder& b) {
  const std::string_view app = slot(cm, T_FOLDER_APP);
  if (item == T_ITEM_CRL) {
    b.add(app);
    b.add_checked(org_of(ctx, user_of(mi)));
    b.add(slot(cm, T_FOLDER_CRL));
    return T_OK;
  }
  if (item == T_ITEM_SIGN_KEY || item == T_ITEM_KM_KEY) {
    b.add(slot(cm, T_FOLDER_KEYS));
    return T_OK;
  }
  if (item < T_ITEM_SIGN_CERT || item > T_ITEM_CA_CERTS) return T_OK;  // the file name refuses it
  b.add(app);
  switch (storeClass) {
    case T_CLASS_OWN:
      b.add(slot(cm, T_FOLDER_OWN));
      return T_OK;
    case T_CLASS_OTHER:
      b.add(slot(cm, T_FOLDER_OTHER));
      return T_OK;
    case T_CLASS_CA:
      b.add_checked(org_of(ctx, user_of(mi)));
      b.add(slot(cm, T_FOLDER_CA));
      // Created only while no part has been refused and the length fits, so a refused name does
      // not become a folder here.
      if (b.status() == T_OK) make_now(ctx, normalize_slashes(b.text()));
      // Emptied after org_of has read it. The empty field also keeps item_folder from adding its
      // closing backslash.
      mi.userFolder[0] = '\0';
      return T_OK;
    case T_CLASS_ROOT:
      if (!slot(cm, T_FOLDER_ROOT).empty()) b.add("KISA");
      return T_OK;
    default:
      return T_ERR_MEDIA_INPUT;
  }
}

// With root R, organisation O and user U, an own certificate gives R\O\USER\U. An empty user drops
// O and U, since empty parts are skipped, but "USER" stays.
int npki_folder(T_CONTEXT* ctx, const T_MEDIA_INFO& mi, int item, int storeClass, PathBuilder& b) {
  const std::string user = user_of(mi);
  b.add_checked(org_of(ctx, user));
  if (storeClass == T_CLASS_OWN || storeClass == T_CLASS_OTHER) {
    b.add("USER");
    b.add_checked(user);
  }
  if (item == T_ITEM_CRL) b.add_checked(user);
  return T_OK;
}

// A CRL is placed first, whatever its store class. Keys then take the "Certificate" branch even
// with class CA, so the last branch is left to the other items of that class.
int gpki_folder(T_CONTEXT* ctx, const T_CERTMGR_CONTEXT& cm, T_MEDIA_INFO& mi, int item,
                int storeClass, PathBuilder& b) {
  if (item == T_ITEM_CRL) {
    b.add(slot(cm, T_FOLDER_APP));
    b.add(slot(cm, T_FOLDER_CRL));
    b.add_checked(user_of(mi));
  } else if (item == T_ITEM_SIGN_KEY || item == T_ITEM_KM_KEY || storeClass != T_CLASS_CA) {
    // The search is case-sensitive and covers the whole root, so a root that already names the
    // folder does not get it twice. "C:\GPKI" leads to "C:\GPKI\Certificate\class1" or "class2".
    if (field_text(mi.rootPath).find("Certificate") == std::string_view::npos) b.add("Certificate");
    // Starts at 0, so "class1" is the answer unless the lookup sets exactly 1.
    int people = 0;
    T_HasOrgUnit(ctx, user_of(mi).c_str(), "people", &people);
    b.add(people == 1 ? "class2" : "class1");
  } else {
    b.add(slot(cm, T_FOLDER_APP));
    b.add(slot(cm, T_FOLDER_CA));
    mi.userFolder[0] = '\0';
  }
  return T_OK;
}

}  // namespace

std::string org_of(T_CONTEXT* ctx, const std::string& dn) {
  if (dn.empty()) return {};
  // One byte more than the DN, zero-filled: the result must be no longer than the DN itself. If
  // nothing is written, the resize below gives an empty string, which the path builder skips.
  std::string org(dn.size() + 1, '\0');
  T_GetOrgFromDN(ctx, dn.c_str(), org.data());
  org.resize(std::strlen(org.c_str()));
  return org;
}

int item_folder(T_CONTEXT* ctx, const T_CERTMGR_CONTEXT& cm, T_MEDIA_INFO& mi, int item,
                int storeClass, std::string& folder) {
  PathBuilder b(field_text(mi.rootPath));
  if (mi.pathCategory == 0) {
    const int scheme = mi.folderScheme;
    const bool toolkit = is_toolkit_layout(scheme);
    // The cut has to come before the folder functions, which read userFolder for the organisation
    // and the user part.
    if ((toolkit && mi.userFolder[0] != '\0' && storeClass != T_CLASS_ROOT) ||
        (scheme == T_SCHEME_GPKI && item == T_ITEM_CRL))
      cut_at_question_mark(mi);
    int rc = T_OK;
    if (scheme == T_SCHEME_USER)
      b.add_checked(user_of(mi));
    else if (scheme == T_SCHEME_NPKI)
      rc = npki_folder(ctx, mi, item, storeClass, b);
    else if (scheme == T_SCHEME_GPKI)
      rc = gpki_folder(ctx, cm, mi, item, storeClass, b);
    else
      rc = toolkit_folder(ctx, cm, mi, item, storeClass, b);
    if (rc != T_OK) return rc;
    // Tested again after toolkit_folder, which may have emptied userFolder: own and other
    // certificates of a named user end in a backslash, CA certificates do not.
    if (toolkit && mi.userFolder[0] != '\0' && storeClass != T_CLASS_ROOT) b.append("\\");
  }
  // Refused parts and excess length are collected by the builder and reported here once; folder is
  // assigned only on success.
  if (const int rc = b.status(); rc != T_OK) return rc;
  folder = normalize_slashes(b.text());
  return T_OK;
}

}  // namespace tk::media
