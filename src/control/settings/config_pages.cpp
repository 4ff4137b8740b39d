/*
 * Converts between the configuration record and the values of the settings pages, with one Show
 * and one Store function for each page. Show turns integer flags into booleans, codes into radio
 * ids or list positions, and fixed character fields into strings; Store does the reverse on the
 * record it is given. A page shares no state with another, so they can be stored in any order.
 * Codes a page cannot express are shown as a default, and storing the page then writes that
 * default.
 */
#include "control/settings/config_pages.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "control/settings/setter_values.h"
#include "control/settings/settings_ids.h"
#include "foundation/text/strings.h"

namespace {

constexpr int kCaVersion2 = 2;
constexpr int kMethodOcsp = 1;
constexpr int kMethodCrl = 2;
constexpr int kCrlFull = 0;
constexpr int kCrlUserOnly = 1;
constexpr int kCrlNone = 2;
constexpr int kNeat = 15;

struct Cipher {
  const char* name;
  int code;
};
// The list's entries in order; NEAT is listed only when it is stored.
constexpr Cipher kListed[] = {{"SEED", 10}, {"3DES", 1}, {"RC2", 2}, {"DES", 0}};

// The length is bounded by the field, so a field filled to its last byte without a terminator is
// still read correctly.
template <std::size_t N>
std::string text_of(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Clears the field first, so no tail of a longer old text remains, and copies at most N - 1 bytes
// to keep a terminator. An 8-byte field takes 7 bytes of a longer text.
template <std::size_t N>
void store_text(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// As atoi reads the edit's text.
int port_of(std::string_view text) {
  // The cut to nine characters keeps the number within an int: the largest is 999999999. The range
  // of real port numbers is not checked here.
  return tk::text::leading_int(text.substr(0, kAxPortEditLimit));
}

}  // namespace

AxAppPage AxShowAppPage(const T_CONFIG_COMMON& rec) {
  AxAppPage page;
  const std::string type = text_of(rec.COMMON_PKITYPE);
  // A type other than "GPKI" and "PPKI", an empty one included, shows as NPKI, and storing the
  // page then writes "NPKI".
  page.pkiRadio = type == "GPKI" ? IDC_APP_GPKI : type == "PPKI" ? IDC_APP_PPKI : IDC_APP_NPKI;
  page.ntCa = rec.COMMON_ISNTCA != 0;
  page.activeDs = rec.COMMON_ISACTIVEDS != 0;
  return page;
}

void AxStoreAppPage(const AxAppPage& page, T_CONFIG_COMMON& rec) {
  store_text(rec.COMMON_PKITYPE, page.pkiRadio == IDC_APP_GPKI   ? "GPKI"
                                 : page.pkiRadio == IDC_APP_PPKI ? "PPKI"
                                                                 : "NPKI");
  rec.COMMON_ISNTCA = page.ntCa ? 1 : 0;
  rec.COMMON_ISACTIVEDS = page.activeDs ? 1 : 0;
}

AxCmpPage AxShowCmpPage(const T_CONFIG_COMMON& rec) {
  AxCmpPage page;
  page.wtls = rec.CMP_ISWTLSCERT != 0;
  page.caVersion2 = rec.CMP_CAVER == kCaVersion2;
  page.caIp = text_of(rec.CMP_CAIP);
  page.caPort = std::to_string(rec.CMP_CMPPORT);
  page.dsIp = text_of(rec.CMP_DSIP);
  page.dsPort = std::to_string(rec.CMP_DSPORT);
  page.kmCertDn = text_of(rec.CMP_KMCERTDN);
  return page;
}

void AxStoreCmpPage(const AxCmpPage& page, T_CONFIG_COMMON& rec) {
  rec.CMP_ISWTLSCERT = page.wtls ? 1 : 0;
  // The page knows only version 2 or not, so a stored value other than 2 comes back as 0.
  rec.CMP_CAVER = page.caVersion2 ? kCaVersion2 : 0;
  store_text(rec.CMP_CAIP, page.caIp);
  rec.CMP_CMPPORT = port_of(page.caPort);
  store_text(rec.CMP_DSIP, page.dsIp);
  rec.CMP_DSPORT = port_of(page.dsPort);
  store_text(rec.CMP_KMCERTDN, page.kmCertDn);
}

AxPkcsPage AxShowPkcsPage(const T_CONFIG_COMMON& rec) {
  AxPkcsPage page;
  // Entry i belongs to check box i. The order must match the pointer array in AxStorePkcsPage, and
  // both arrays need as many entries as page.checks, or the loops run past their end.
  const int flags[] = {rec.PKCS_SIGN_ISCONTENTINC, rec.PKCS_SIGN_ISCERTPATHINC,
                       rec.PKCS_SIGN_CVOP,         rec.PKCS_SIGN_ISENCOAEP,
                       rec.PKCS_SIGN_SAVECERT,     rec.PKCS_ENC_SIGNCERTOP,
                       rec.PKCS_ENC_LOCALKMCERT,   rec.PKCS_ENC_SAVECERT};
  for (std::size_t i = 0; i < page.checks.size(); ++i) page.checks[i] = flags[i] != 0;
  page.cipher = 0;  // SEED for any code the list does not name
  for (const Cipher& c : kListed) {
    // The size before the append is the index this entry is about to get: code 2 selects "RC2" at
    // position 2, and code 0 selects "DES" at position 3.
    if (c.code == rec.PKCS_ENC_ALGORITHM) page.cipher = static_cast<int>(page.ciphers.size());
    page.ciphers.emplace_back(c.name);
  }
  // NEAT comes after the fixed entries, at position 4, so their positions are the same with or
  // without it.
  if (rec.PKCS_ENC_ALGORITHM == kNeat) {
    page.cipher = static_cast<int>(page.ciphers.size());
    page.ciphers.emplace_back("NEAT");
  }
  return page;
}

void AxStorePkcsPage(const AxPkcsPage& page, T_CONFIG_COMMON& rec) {
  int* flags[] = {&rec.PKCS_SIGN_ISCONTENTINC, &rec.PKCS_SIGN_ISCERTPATHINC,
                  &rec.PKCS_SIGN_CVOP,         &rec.PKCS_SIGN_ISENCOAEP,
                  &rec.PKCS_SIGN_SAVECERT,     &rec.PKCS_ENC_SIGNCERTOP,
                  &rec.PKCS_ENC_LOCALKMCERT,   &rec.PKCS_ENC_SAVECERT};
  for (std::size_t i = 0; i < page.checks.size(); ++i) *flags[i] = page.checks[i] ? 1 : 0;
  // Guards the index, as cipher is -1 when nothing is selected. The code is found by name and not
  // by position, because the list can vary in length.
  const bool chosen = page.cipher >= 0 && page.cipher < static_cast<int>(page.ciphers.size());
  rec.PKCS_ENC_ALGORITHM =
      AxCipherCodeOf(chosen ? page.ciphers[static_cast<std::size_t>(page.cipher)].c_str() : "");
}

AxCvPage AxShowCvPage(const T_CONFIG_COMMON& rec) {
  AxCvPage page;
  page.pathValidation = rec.CV_PATHVALIDATIONOP != 0;
  page.ocsp = rec.CV_VALIDATIONMETHOD == kMethodOcsp;
  // A code other than 1 and 2 shows as the full check.
  page.crlRadio = rec.CV_CRL_CHECKOP == kCrlUserOnly ? IDC_CV_CRL_USERONLY
                  : rec.CV_CRL_CHECKOP == kCrlNone   ? IDC_CV_CRL_NONE
                                                     : IDC_CV_CRL_FULL;
  page.crlSave = rec.CV_CRL_SAVEOP != 0;
  page.arlDn = text_of(rec.CV_ARLDN);
  page.anyPolicy = rec.CV_ANYPOLICY != 0;
  page.policies = text_of(rec.CV_POLICIES);
  return page;
}

void AxStoreCvPage(const AxCvPage& page, T_CONFIG_COMMON& rec) {
  rec.CV_PATHVALIDATIONOP = page.pathValidation ? 1 : 0;
  // The method is written as 1 or 2, so a stored value that was neither becomes 2, the CRL method
  // the page showed for it.
  rec.CV_VALIDATIONMETHOD = page.ocsp ? kMethodOcsp : kMethodCrl;
  // Here the fallback is the other way round from AxShowCvPage: a radio value that is neither of
  // the two named ids, such as the initial 0, stores kCrlNone.
  rec.CV_CRL_CHECKOP = page.crlRadio == IDC_CV_CRL_USERONLY ? kCrlUserOnly
                       : page.crlRadio == IDC_CV_CRL_FULL   ? kCrlFull
                                                            : kCrlNone;
  rec.CV_CRL_SAVEOP = page.crlSave ? 1 : 0;
  store_text(rec.CV_ARLDN, page.arlDn);
  rec.CV_ANYPOLICY = page.anyPolicy ? 1 : 0;
  store_text(rec.CV_POLICIES, page.policies);
}
