// The four pages of the settings dialog as values: what each control
// shows for a configuration record and what the page stores back on OK.
// The window code only moves these values in and out of its controls.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "storage/config/config_common.h"

// How many characters each edit takes: its field's width.
inline constexpr std::size_t kAxHostEditLimit = sizeof(T_CONFIG_COMMON::CMP_CAIP) - 1;
inline constexpr std::size_t kAxPortEditLimit = 9;
inline constexpr std::size_t kAxKmCertDnEditLimit = sizeof(T_CONFIG_COMMON::CMP_KMCERTDN) - 1;
inline constexpr std::size_t kAxArlDnEditLimit = sizeof(T_CONFIG_COMMON::CV_ARLDN) - 1;
inline constexpr std::size_t kAxPoliciesEditLimit = sizeof(T_CONFIG_COMMON::CV_POLICIES) - 1;

// Application page (142).
struct AxAppPage {
  int pkiRadio = 0;  // IDC_APP_NPKI, IDC_APP_GPKI or IDC_APP_PPKI
  bool ntCa = false;
  bool activeDs = false;
};
AxAppPage AxShowAppPage(const T_CONFIG_COMMON& rec);
void AxStoreAppPage(const AxAppPage& page, T_CONFIG_COMMON& rec);

// CMP page (144). Ports are the edits' texts.
struct AxCmpPage {
  bool wtls = false;
  bool caVersion2 = false;
  std::string caIp, caPort, dsIp, dsPort, kmCertDn;
};
AxCmpPage AxShowCmpPage(const T_CONFIG_COMMON& rec);
// A port is read as atoi reads it ("12ab" 12, "" 0); texts are cut to
// their fields.
void AxStoreCmpPage(const AxCmpPage& page, T_CONFIG_COMMON& rec);

// PKCS page (145): the check boxes 396 to 403 in order, and the cipher list.
struct AxPkcsPage {
  std::array<bool, 8> checks{};
  std::vector<std::string> ciphers;  // the list's entries in order
  int cipher = -1;                   // the selected entry, -1 for none
};
// The list holds "SEED", "3DES", "RC2" and "DES", and "NEAT" as well when
// that is the stored cipher, so that a stored cipher is shown as what it is.
AxPkcsPage AxShowPkcsPage(const T_CONFIG_COMMON& rec);
// The selected name's code; 10 ("SEED") without a selection.
void AxStorePkcsPage(const AxPkcsPage& page, T_CONFIG_COMMON& rec);

// Validation page (146).
struct AxCvPage {
  bool pathValidation = false;
  bool ocsp = false;  // "OCSP 검증" checked, else "CRL 검증"
  int crlRadio = 0;   // IDC_CV_CRL_USERONLY, IDC_CV_CRL_FULL or IDC_CV_CRL_NONE
  bool crlSave = false;
  std::string arlDn;
  bool anyPolicy = false;
  std::string policies;
};
AxCvPage AxShowCvPage(const T_CONFIG_COMMON& rec);
void AxStoreCvPage(const AxCvPage& page, T_CONFIG_COMMON& rec);
// The CRL controls (408, 409, 410, 414, 415, 418) serve the CRL method; the
// OCSP settings button the OCSP method.
inline bool AxCvCrlControlsEnabled(bool ocsp) { return !ocsp; }
inline bool AxCvOcspButtonEnabled(bool ocsp) { return ocsp; }
