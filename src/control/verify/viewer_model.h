// What the certificate viewer shows, apart from its window: the verdict
// and its text, the prepared texts of the authority information, the
// authority key and the policies, the general tab's names and dates, the
// rows of the details tab, and whether the CPS link may be opened.
#pragma once

#include <string>
#include <vector>

#include "env/context.h"
#include "foundation/x509/cert_text.h"

inline constexpr int AX_VERDICT_UNSET = -1;
inline constexpr int AX_VERDICT_VALID = 0;
inline constexpr int AX_VERDICT_INVALID = 1;

// The verdict of a failed validation: the library's message, followed by
// the revocation time for the revocation and suspension codes.
bool AxIsRevocationCode(int code);
std::string AxFailureVerdictText(int code, const char* message, const char* revocationTime);
// What the general tab says for a verdict and its text.
std::string AxShownVerdictText(int verdict, const std::string& text);

struct AxViewerTexts {
  std::string policySummary, policyDetail;
  std::string aiaSummary, aiaDetail;
  std::string akiSummary, akiDetail;
};
AxViewerTexts AxPrepareViewerTexts(const T_CERT_TEXT_INFO& info);

// The first CPS URI of the certificate, or empty.
std::string AxFirstCpsUri(const T_CERT_TEXT_INFO& info);
// Only web addresses are handed to the shell; any other scheme (a file, a
// share, a program) would run or open something on the user's machine.
bool AxIsWebUri(const std::string& uri);

// A name for the general tab: the DN's common name, else the whole DN.
std::string AxShortName(T_CONTEXT* ctx, const char* dn);
// The date of a validity text: up to its first blank.
std::string AxDatePart(const char* validity);

struct AxDetailRow {
  std::string field;
  std::string value;
  std::string detail;  // what the edit under the list shows for the row
};
// The details tab, in order; rows without a value (empty or one blank) are
// left out.
std::vector<AxDetailRow> AxViewerDetailRows(const T_CERT_TEXT_INFO& info,
                                            const AxViewerTexts& texts);
