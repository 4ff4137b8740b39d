// The rows of the certificate choice: which certificates of a medium are
// shown (accredited and government personal policies, each set once), what
// each column says, the expired mark, the column orders, and the record a
// chosen row gives. The dialog only copies rows into its list view.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "env/context.h"
#include "storage/config/ca_list.h"
#include "storage/media/cert_node.h"
#include "storage/media/media_info.h"

enum AxCertColumn { AX_COL_KIND = 0, AX_COL_SUBJECT, AX_COL_ISSUER, AX_COL_EXPIRY, AX_COL_PATH };
inline constexpr int AX_CERT_COLUMNS = 5;
// Text columns compare this many leading characters.
inline constexpr std::size_t AX_SORT_PREFIX = 30;

struct AxCertRow {
  std::string kind;     // certificate type of the policy (own and any-class lists only)
  std::string subject;  // the holder's name
  std::string issuer;   // the issuing CA's display name
  std::string expiry;   // valid-to text
  std::string path;     // folder of the set
  bool expired = false;
  const T_CERT_NODE* node = nullptr;  // the node behind the row (the shown list owns it)
};

// The names that the policy and CA tables give a row. Both may be null:
// the row then shows the first policy OID and the CA organisation as they
// stand on the node.
struct AxRowNaming {
  std::string (*policyType)(T_CONTEXT* ctx, const T_CERT_NODE& node) = nullptr;
  std::string (*issuerName)(T_CONTEXT* ctx, const T_CERT_NODE& node) = nullptr;
};

// Whether a node's policy OID text holds one of the policies the choice
// offers.
bool AxIsSelectablePolicy(const char* policyOids);

// "%Y-%m-%d %H:%M:%S" of a time in the PC's zone, as the expiry texts are.
std::string AxLocalTimeText(time_t t);

// The row of one node: the type for own and any-class lists only, expired
// when nowText sorts after the valid-to text.
AxCertRow AxMakeCertRow(T_CONTEXT* ctx, const T_CERT_NODE& node, int storeClass,
                        const std::string& nowText, const AxRowNaming& naming);

// The rows of a certificate list in list order: selectable policies only,
// a set with the same folder and subject DN once, expired when nowText
// sorts after the valid-to text.
std::vector<AxCertRow> AxBuildCertRows(T_CONTEXT* ctx, const T_CERT_NODE* list, int storeClass,
                                       const std::string& nowText, const AxRowNaming& naming);

// Order of two rows by a column (negative, 0, positive): text columns by
// their first 30 bytes, the expiry column as times; the path column does
// not order.
int AxCompareRows(T_CONTEXT* ctx, const AxCertRow& a, const AxCertRow& b, int column);
// Stable sort by one column, either way.
void AxSortRows(T_CONTEXT* ctx, std::vector<AxCertRow>& rows, int column, bool ascending);
// The first order of the disk media: subject, then issuer, ascending.
void AxSortRowsBySubject(T_CONTEXT* ctx, std::vector<AxCertRow>& rows);

// The record a chosen row gives on its medium, and the node's store class.
// 0; 110001 when the node's DN or folder does not fit the record.
int AxRowToRecord(T_CONTEXT* ctx, const AxCertRow& row, const T_MEDIA_NODE& medium,
                  T_MEDIA_INFO* record, int* storeClass);
