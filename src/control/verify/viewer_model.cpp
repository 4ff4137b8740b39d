/*
 * Turns decoded certificate fields and a validation result into the strings of the viewer, without
 * touching any window. AxPrepareViewerTexts comes first: its summaries become list values in
 * AxViewerDetailRows, and its longer details become the text shown for the selected row. The other
 * functions each work from their arguments alone and keep no state. Missing fields become empty
 * strings, which later decide whether a row or a line appears.
 */
#include "control/verify/viewer_model.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "control/verify/verify_texts.h"
#include "env/alloc.h"
#include "foundation/text/dn_utils.h"

namespace {

// Membership here is the sole test for adding the revocation time to a failure text. The array
// size is fixed, so adding a code means raising the 13 as well.
constexpr std::array<int, 13> kRevocationCodes{50010, 50051, 50052, 50053, 50054, 50095, 50096,
                                               50097, 50098, 50099, 50100, 50104, 50105};

// The length is bounded by the array, so a field filled to its last byte without a terminator is
// still read within its limits.
template <std::size_t N>
std::string field(const char (&text)[N]) {
  return std::string(text, strnlen(text, N));
}

std::string labelled(const char* label, const char* separator, const std::string& value) {
  return std::string(label) + separator + value;
}

// With issuers "a" and OCSP "b" the summary is "a,b" and the detail has two labelled paragraphs.
// With neither, both texts are "none", which is not empty, so this row always stays in the details
// tab.
void prepare_aia(const T_CERT_TEXT_INFO& info, AxViewerTexts& t) {
  const std::string issuers = field(info.caIssuersUrl);
  const std::string ocsp = field(info.ocspUrl);
  if (!issuers.empty() && !ocsp.empty()) {
    t.aiaSummary = issuers + "," + ocsp;
    t.aiaDetail = labelled(kAxLabelCaIssuers, " : ", issuers) + "\r\n\r\n" +
                  labelled(kAxLabelOcsp, " : ", ocsp);
  } else if (!ocsp.empty()) {
    t.aiaSummary = ocsp;
    t.aiaDetail = labelled(kAxLabelOcsp, " : ", ocsp);
  } else if (!issuers.empty()) {
    t.aiaSummary = issuers;
    t.aiaDetail = labelled(kAxLabelCaIssuers, " : ", issuers);
  } else {
    t.aiaSummary = t.aiaDetail = "none";
  }
}

// The parts are appended in a fixed order: key id "ab", issuer "cn=X" and serial "05" give the
// summary "ab/cn=X/05" and three labelled lines in the detail.
void prepare_aki(const T_CERT_TEXT_INFO& info, AxViewerTexts& t) {
  const std::string keyId = field(info.authorityKeyId);
  t.akiSummary = keyId;
  if (!keyId.empty()) t.akiDetail = labelled(kAxLabelAuthorityKeyId, " = ", keyId);
  if (const std::string name = field(info.authorityCertIssuer); !name.empty()) {
    t.akiSummary += "/" + name;
    t.akiDetail += "\r\n" + labelled(kAxLabelAuthorityIssuer, " = ", name);
  }
  if (const std::string serial = field(info.authorityCertSerial); !serial.empty()) {
    t.akiSummary += "/" + serial;
    t.akiDetail += "\r\n" + labelled(kAxLabelAuthoritySerial, " = ", serial);
  }
}

// Policy "1.2.3" with CPS "u" gives the summary "1.2.3/CPS=u"; the detail puts each part on its
// own line for the edit control.
void prepare_policies(const T_CERT_TEXT_INFO& info, AxViewerTexts& t) {
  const std::string oids = field(info.policyIds);
  t.policySummary = oids;
  if (!oids.empty()) t.policyDetail = labelled(kAxLabelPolicy, " = ", oids);
  if (const std::string cps = field(info.cpsUris); !cps.empty()) {
    t.policySummary += "/CPS=" + cps;
    t.policyDetail += "\r\nCPS = " + cps;
  }
  if (const std::string notice = field(info.userNotices); !notice.empty()) {
    t.policySummary += "/NOTICE=" + notice;
    t.policyDetail += "\r\n" + labelled(kAxLabelUserNotice, " = ", notice);
  }
}

}  // namespace

bool AxIsRevocationCode(int code) {
  return std::find(kRevocationCodes.begin(), kRevocationCodes.end(), code) !=
         kRevocationCodes.end();
}

// A null message or time counts as empty. The combined text is cut to 1023 characters, whereas a
// message without a revocation code is returned at full length.
std::string AxFailureVerdictText(int code, const char* message, const char* revocationTime) {
  const std::string text = message != nullptr ? message : "";
  if (!AxIsRevocationCode(code)) return text;
  char buffer[1024] = {};
  std::snprintf(buffer, sizeof buffer, kAxRevokedVerdictFormat, text.c_str(),
                revocationTime != nullptr ? revocationTime : "");
  return buffer;
}

// The text is ignored for a valid certificate. An unset verdict is treated like an invalid one:
// its text is shown, or the unknown text when there is none.
std::string AxShownVerdictText(int verdict, const std::string& text) {
  if (verdict == AX_VERDICT_VALID) return kAxValidVerdictText;
  return text.empty() ? kAxUnknownVerdictText : text;
}

AxViewerTexts AxPrepareViewerTexts(const T_CERT_TEXT_INFO& info) {
  AxViewerTexts t;
  prepare_aia(info, t);
  prepare_aki(info, t);
  prepare_policies(info, t);
  return t;
}

// The URIs are separated by commas: "a,b" gives "a". Without a comma find returns npos, and substr
// then takes the whole string.
std::string AxFirstCpsUri(const T_CERT_TEXT_INFO& info) {
  const std::string all = field(info.cpsUris);
  return all.substr(0, all.find(','));
}

bool AxIsWebUri(const std::string& uri) {
  // The scheme must be passed in lower case, since only the URI's side is folded. A URI that
  // consists of nothing but the scheme is refused.
  const auto starts = [&](const char* scheme) {
    const std::size_t n = std::strlen(scheme);
    if (uri.size() <= n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i]) return false;
    return true;
  };
  if (!starts("http://") && !starts("https://")) return false;
  // Control characters and quotes could end the address early in the shell.
  return std::none_of(uri.begin(), uri.end(), [](char ch) {
    // Without the unsigned cast, bytes from 0x80 up could be negative and would fail the test
    // below. The bound 0x21 refuses the blank as well.
    const auto u = static_cast<unsigned char>(ch);
    return u < 0x21 || u == 0x7f || ch == '"';
  });
}

// A null DN gives an empty name. A failed read and an empty common name both fall back to the DN,
// and cn is freed in either case.
std::string AxShortName(T_CONTEXT* ctx, const char* dn) {
  if (dn == nullptr) return {};
  char* cn = nullptr;
  std::string name;
  if (T_GetCNFromDN(ctx, dn, &cn) == 0 && cn != nullptr) name = cn;
  T_Free(ctx, cn);
  return name.empty() ? std::string(dn) : name;
}

// A text without a blank is returned whole, and null gives an empty string.
std::string AxDatePart(const char* validity) {
  const std::string text = validity != nullptr ? validity : "";
  return text.substr(0, text.find(' '));
}

std::vector<AxDetailRow> AxViewerDetailRows(const T_CERT_TEXT_INFO& info,
                                            const AxViewerTexts& texts) {
  const std::array<std::pair<const char*, std::string>, 17> all{{
      {kAxRowVersion, field(info.version)},
      {kAxRowSerial, field(info.serialNumber)},
      {kAxRowSignatureAlgorithm, field(info.signatureAlgorithm)},
      {kAxRowIssuer, field(info.issuer)},
      {kAxRowValidFrom, field(info.validityStart)},
      {kAxRowValidTo, field(info.validityEnd)},
      {kAxRowSubject, field(info.subject)},
      {kAxRowPublicKey, field(info.publicKey)},
      {kAxLabelAuthorityKeyId, texts.akiSummary},
      {kAxRowSubjectKeyId, field(info.subjectKeyId)},
      {kAxRowKeyUsage, field(info.keyUsage)},
      {kAxRowBasicConstraints, field(info.basicConstraints)},
      {kAxLabelPolicy, texts.policySummary},
      {kAxRowAltName, field(info.subjectAltName)},
      {kAxRowAuthorityInfo, texts.aiaSummary},
      {kAxRowCrlPoints, field(info.crlDistPoints)},
      {kAxRowSignature, field(info.signature)},
  }};
  std::vector<AxDetailRow> rows;
  for (const auto& [name, value] : all) {
    if (value.empty() || value == " ") continue;
    std::string detail = value;
    // These tests compare pointers, not characters, so the table above and the tests must use the
    // same label constants. The other rows show their value again as the detail.
    if (name == kAxLabelPolicy) detail = texts.policyDetail;
    if (name == kAxRowAuthorityInfo) detail = texts.aiaDetail;
    if (name == kAxLabelAuthorityKeyId) detail = texts.akiDetail;
    rows.push_back({name, value, detail});
  }
  return rows;
}
