/*
 * Turns a linked list of certificate nodes into the rows of a selection list, orders them, and
 * converts a chosen row back into a media record. AxBuildCertRows filters by policy, drops
 * duplicates and fills each row with copied text plus a pointer to its node. Sorting works on the
 * copied text, while AxRowToRecord follows the pointer, so the node list must outlive the rows.
 * nowText should come in the form AxLocalTimeText gives, since expiry is decided by comparing
 * text.
 */
#include "control/select/cert_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>

#include "control/errors.h"
#include "foundation/text/cert_time.h"
#include "foundation/text/dn_utils.h"
#include "foundation/text/strings.h"
#include "storage/media/cert_node.h"

namespace {

// Personal certificates of the accredited CAs and of the government PKI.
constexpr std::array<const char*, 15> kSelectablePolicies{
    "1.2.410.200004.5.2.1.2", "1.2.410.200004.5.2.1.1", "1.2.410.200004.5.2.1.4",
    "1.2.410.200004.5.1.1.5", "1.2.410.200004.5.1.1.6", "1.2.410.200004.5.1.1.7",
    "1.2.410.200004.5.1.1.8", "1.2.410.200005.1.1.1",   "1.2.410.200005.1.1.5",
    "1.2.410.200004.5.4.1.1", "1.2.410.200004.5.4.1.2", "1.2.410.200004.5.4.1.3",
    "1.2.410.200012.1.1.1",   "1.2.410.200012.1.1.3",   "1.2.410.200012.1.1.5",
};

std::string text_of(const char* text, std::size_t size) {
  return text != nullptr ? std::string(text, strnlen(text, size)) : std::string();
}

std::string text_of(const char* text) { return text != nullptr ? text : ""; }

std::string first_policy(const T_CERT_NODE& node) {
  const std::string all = text_of(node.policyOids, sizeof node.policyOids);
  // One text may list several policies: "1.2.3,1.2.4" gives "1.2.3". Without a separator
  // find_first_of returns npos and the whole text is kept.
  return all.substr(0, all.find_first_of(" ,|"));
}

const std::string& column_text(const AxCertRow& row, int column) {
  switch (column) {
    case AX_COL_KIND:
      return row.kind;
    case AX_COL_SUBJECT:
      return row.subject;
    case AX_COL_ISSUER:
      return row.issuer;
    case AX_COL_EXPIRY:
      return row.expiry;
    default:
      return row.path;
  }
}

// Needed because strncmp promises only a sign: -7 becomes 0 - 1 = -1.
int sign_of(long long v) { return (v > 0) - (v < 0); }

bool copy_text(char* out, std::size_t size, const char* text) {
  const std::string_view t = text != nullptr ? text : "";
  // Equal length is refused too, as the terminator needs a byte: 9 characters fit a 10-byte field,
  // 10 do not. A refusal leaves out unchanged.
  if (t.size() >= size) return false;
  std::memset(out, 0, size);
  std::memcpy(out, t.data(), t.size());
  return true;
}

bool is_government(T_CONTEXT* ctx, const char* dn) {
  if (dn == nullptr) return false;
  // Zero-filled, so when no organisation is written the comparison sees an empty string and
  // answers false.
  std::string org(std::strlen(dn) + 1, '\0');
  T_GetOrgFromDN(ctx, dn, org.data());
  return T_StrICmp(org.c_str(), "Government of Korea") == 0;
}

}  // namespace

bool AxIsSelectablePolicy(const char* policyOids) {
  if (policyOids == nullptr) return false;
  return std::any_of(kSelectablePolicies.begin(), kSelectablePolicies.end(),
                     [&](const char* oid) { return std::strstr(policyOids, oid) != nullptr; });
}

std::string AxLocalTimeText(time_t t) {
  struct tm parts {};
  if (T_LocalTime(&t, &parts) == nullptr) return {};
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

AxCertRow AxMakeCertRow(T_CONTEXT* ctx, const T_CERT_NODE& node, int storeClass,
                         const std::string& nowText, const AxRowNaming& naming) {
  AxCertRow row;
  if (storeClass == T_CLASS_OWN || storeClass == T_CLASS_ANY)
    row.kind = naming.policyType != nullptr ? naming.policyType(ctx, node) : first_policy(node);
  row.subject = text_of(node.name);
  row.issuer = naming.issuerName != nullptr ? naming.issuerName(ctx, node) : text_of(node.caOrg);
  row.expiry = text_of(node.validTo, sizeof node.validTo);
  row.path = text_of(node.folder);
  // Year-first, zero-padded text sorts like time: "2025-01-10 09:00:00" is greater than
  // "2024-12-31 23:59:59", so that row is expired. An equal time is not yet expired; an empty
  // expiry is, for any non-empty nowText.
  row.expired = nowText > row.expiry;
  row.node = &node;
  return row;
}

std::vector<AxCertRow> AxBuildCertRows(T_CONTEXT* ctx, const T_CERT_NODE* list, int storeClass,
                                       const std::string& nowText, const AxRowNaming& naming) {
  std::vector<AxCertRow> rows;
  std::set<std::pair<std::string, std::string>> seen;
  for (const T_CERT_NODE* n = list; n != nullptr; n = n->next) {
    std::string policies = text_of(n->policyOids, sizeof n->policyOids);
    if (!AxIsSelectablePolicy(policies.c_str())) continue;
    // The first node of a folder and subject pair wins. The policy test stands before this, so a
    // node it rejects does not claim the pair and hide a selectable one later in the list.
    if (!seen.emplace(text_of(n->folder), text_of(n->subjectDn)).second) continue;
    rows.push_back(AxMakeCertRow(ctx, *n, storeClass, nowText, naming));
  }
  return rows;
}

int AxCompareRows(T_CONTEXT* ctx, const AxCertRow& a, const AxCertRow& b, int column) {
  // Treating these columns as all equal makes the stable sort leave the rows in their present
  // order.
  if (column == AX_COL_PATH || column < 0 || column >= AX_CERT_COLUMNS) return 0;
  if (column == AX_COL_EXPIRY) {
    // Texts that are no times do not order.
    const int order = T_CompareTimeText(ctx, a.expiry.c_str(), b.expiry.c_str());
    return order >= -1 && order <= 1 ? order : 0;
  }
  return sign_of(
      std::strncmp(column_text(a, column).c_str(), column_text(b, column).c_str(), AX_SORT_PREFIX));
}

void AxSortRows(T_CONTEXT* ctx, std::vector<AxCertRow>& rows, int column, bool ascending) {
  std::stable_sort(rows.begin(), rows.end(), [&](const AxCertRow& a, const AxCertRow& b) {
    const int order = AxCompareRows(ctx, a, b, column);
    // Descending flips the sign rather than reversing the result, so equal rows keep their order
    // both ways. The tests must stay strict, as std::stable_sort requires that equal rows do not
    // precede each other.
    return ascending ? order < 0 : order > 0;
  });
}

void AxSortRowsBySubject(T_CONTEXT* ctx, std::vector<AxCertRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [&](const AxCertRow& a, const AxCertRow& b) {
    const int bySubject = AxCompareRows(ctx, a, b, AX_COL_SUBJECT);
    return bySubject != 0 ? bySubject < 0 : AxCompareRows(ctx, a, b, AX_COL_ISSUER) < 0;
  });
}

int AxRowToRecord(T_CONTEXT* ctx, const AxCertRow& row, const T_MEDIA_NODE& medium,
                  T_MEDIA_INFO* record, int* storeClass) {
  const T_CERT_NODE& node = *row.node;
  // Filled locally and copied out at the end, so a refusal leaves the caller's record as it was.
  T_MEDIA_INFO r{};
  r.mediaKind = static_cast<uint16_t>(medium.kind);
  r.pathCategory = medium.kind == T_MEDIA_REGISTRY ? medium.pathCategory : 1;
  r.folderScheme = medium.pathType;
  r.devicePort = medium.devicePort;
  // One byte short of the field: r starts zeroed, so the last byte stays as the terminator.
  std::memcpy(r.pin, medium.devicePin, sizeof r.pin - 1);
  if (!copy_text(r.userFolder, sizeof r.userFolder, node.subjectDn)) return AXERR_INVALID_INPUT;
  std::string folder = text_of(node.folder);
  // A provider's container name is kept to the record's width; a folder
  // that does not fit would name another folder, so it is refused.
  if (medium.kind == T_MEDIA_CSP && folder.size() >= sizeof r.rootPath)
    folder.resize(sizeof r.rootPath - 1);
  if (!copy_text(r.rootPath, sizeof r.rootPath, folder.c_str())) return AXERR_INVALID_INPUT;
  // Only these records carry the file name, and their scheme replaces the one taken from the
  // medium above.
  if (is_government(ctx, node.subjectDn)) {
    if (!copy_text(r.fileName, sizeof r.fileName, node.fileName)) return AXERR_INVALID_INPUT;
    r.folderScheme = T_SCHEME_GPKI;
  }
  *record = r;
  if (storeClass != nullptr) *storeClass = node.storeClass;
  return 0;
}
