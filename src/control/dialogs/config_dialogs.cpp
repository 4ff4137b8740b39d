// The settings hub and its four pages.
#include <windows.h>

#include "control/dialogs/combo_box.h"
#include "control/dialogs/settings_dialogs.h"
#include "control/select/dialog_seam.h"
#include "control/settings/settings_ids.h"

namespace dialogs {

// Only a plain click on one of the four banners, STN_CLICKED, opens a page. Their other
// notifications return false, so Windows treats them as not handled.
bool CConfigDlg::on_command(int id, int notification) {
  switch (id) {
    case IDC_CONFIG_APP:
    case IDC_CONFIG_CMP:
    case IDC_CONFIG_PKCS:
    case IDC_CONFIG_CV:
      if (notification != STN_CLICKED) return false;
      run_page(id);
      return true;
    case IDOK:
      end(AX_END_OK);
      return true;
    case IDCANCEL:
      end(AX_END_CANCEL);
      return true;
    default:
      return false;
  }
}

// Pages edit run_.working one after another, so a page opened later starts from what earlier pages
// accepted. The last branch stands for IDC_CONFIG_CV, because on_command passes just the four
// banner ids.
void CConfigDlg::run_page(int banner) {
  const auto take = [&](CConfigPage& page, int resource) {
    // The record is taken over only on AX_END_OK. After a cancel, or the -1 of a dialog that could
    // not be made, run_.working keeps its value.
    if (page.run(resource) == AX_END_OK) run_.working = page.record();
  };
  if (banner == IDC_CONFIG_APP) {
    CAppConfigDlg page(run_.working);
    take(page, IDD_CONFIG_APP);
  } else if (banner == IDC_CONFIG_CMP) {
    CCmpConfigDlg page(run_.working);
    take(page, IDD_CONFIG_CMP);
  } else if (banner == IDC_CONFIG_PKCS) {
    CPkcsConfigDlg page(run_.working);
    take(page, IDD_CONFIG_PKCS);
  } else {
    CCvConfigDlg page(ctx_, run_.working);
    take(page, IDD_CONFIG_CV);
  }
}

bool CConfigPage::on_command(int id, int) {
  if (id == IDOK) {
    // store() is the derived page's override. It must fill rec_ before run() returns, because
    // run_page reads record() right after that.
    store();
    end(AX_END_OK);
    return true;
  }
  if (id == IDCANCEL) {
    end(AX_END_CANCEL);
    return true;
  }
  return false;
}

void CConfigPage::check(int id, bool on) const {
  CheckDlgButton(window(), id, on ? BST_CHECKED : BST_UNCHECKED);
}

// Any state other than BST_CHECKED, including indeterminate, reads as false.
bool CConfigPage::checked(int id) const { return IsDlgButtonChecked(window(), id) == BST_CHECKED; }

// EM_LIMITTEXT restricts typing but not text set by the program, so a long stored value can still
// be in the edit and is cut here. With a limit of 5, "1234567" gives "12345"; shorter text is
// returned whole.
std::string CConfigPage::limited_text(int id, std::size_t limit) const {
  return text(id).substr(0, limit);
}

void CAppConfigDlg::on_init() {
  const AxAppPage page = AxShowAppPage(rec_);
  // CheckRadioButton checks one id and clears the others between the first and last given, so the
  // group's ids must stay within that range.
  CheckRadioButton(window(), IDC_APP_GPKI, IDC_APP_PPKI, page.pkiRadio);
  check(IDC_APP_NTCA, page.ntCa);
  check(IDC_APP_ACTIVEDS, page.activeDs);
}

void CAppConfigDlg::store() {
  AxAppPage page;
  // IDC_APP_NPKI is the fallback, also when no radio is checked.
  page.pkiRadio = checked(IDC_APP_GPKI)   ? IDC_APP_GPKI
                  : checked(IDC_APP_PPKI) ? IDC_APP_PPKI
                                          : IDC_APP_NPKI;
  page.ntCa = checked(IDC_APP_NTCA);
  page.activeDs = checked(IDC_APP_ACTIVEDS);
  AxStoreAppPage(page, rec_);
}

void CCmpConfigDlg::on_init() {
  const AxCmpPage page = AxShowCmpPage(rec_);
  check(IDC_CMP_WTLS, page.wtls);
  check(IDC_CMP_CAVER2, page.caVersion2);
  // The text members are references into page, so page must outlive this table. Each row ties an
  // edit to the limit that store() applies again when reading it back.
  const struct {
    int id;
    const std::string& text;
    std::size_t limit;
  } edits[] = {{IDC_CMP_CAIP, page.caIp, kAxHostEditLimit},
               {IDC_CMP_CAPORT, page.caPort, kAxPortEditLimit},
               {IDC_CMP_DSIP, page.dsIp, kAxHostEditLimit},
               {IDC_CMP_DSPORT, page.dsPort, kAxPortEditLimit},
               {IDC_CMP_KMCERTDN, page.kmCertDn, kAxKmCertDnEditLimit}};
  for (const auto& e : edits) {
    limit(e.id, e.limit);
    set_text(e.id, e.text.c_str());
  }
}

void CCmpConfigDlg::store() {
  AxCmpPage page;
  page.wtls = checked(IDC_CMP_WTLS);
  page.caVersion2 = checked(IDC_CMP_CAVER2);
  page.caIp = limited_text(IDC_CMP_CAIP, kAxHostEditLimit);
  page.caPort = limited_text(IDC_CMP_CAPORT, kAxPortEditLimit);
  page.dsIp = limited_text(IDC_CMP_DSIP, kAxHostEditLimit);
  page.dsPort = limited_text(IDC_CMP_DSPORT, kAxPortEditLimit);
  page.kmCertDn = limited_text(IDC_CMP_KMCERTDN, kAxKmCertDnEditLimit);
  AxStoreCmpPage(page, rec_);
}

void CPkcsConfigDlg::on_init() {
  // The page is kept in a member because store() needs it again: it overwrites the checks and the
  // cipher and hands the rest back as it was shown.
  page_ = AxShowPkcsPage(rec_);
  // The check boxes need consecutive ids in the order of page_.checks: element 2 belongs to
  // IDC_PKCS_FIRST_CHECK + 2.
  for (std::size_t i = 0; i < page_.checks.size(); ++i)
    check(IDC_PKCS_FIRST_CHECK + static_cast<int>(i), page_.checks[i]);
  for (const std::string& name : page_.ciphers) combo_add(window(), IDC_PKCS_CIPHER, name.c_str());
  // cipher is a position in the combo, so the list must keep the order in which the names were
  // added.
  combo_select(window(), IDC_PKCS_CIPHER, page_.cipher);
}

void CPkcsConfigDlg::store() {
  for (std::size_t i = 0; i < page_.checks.size(); ++i)
    page_.checks[i] = checked(IDC_PKCS_FIRST_CHECK + static_cast<int>(i));
  page_.cipher = combo_selected(window(), IDC_PKCS_CIPHER);
  AxStorePkcsPage(page_, rec_);
}

void CCvConfigDlg::on_init() {
  const AxCvPage page = AxShowCvPage(rec_);
  check(IDC_CV_PATHVALIDATION, page.pathValidation);
  CheckRadioButton(window(), IDC_CV_METHOD_CRL, IDC_CV_METHOD_OCSP,
                   page.ocsp ? IDC_CV_METHOD_OCSP : IDC_CV_METHOD_CRL);
  CheckRadioButton(window(), IDC_CV_CRL_USERONLY, IDC_CV_CRL_NONE, page.crlRadio);
  check(IDC_CV_CRL_SAVE, page.crlSave);
  limit(IDC_CV_ARLDN, kAxArlDnEditLimit);
  set_text(IDC_CV_ARLDN, page.arlDn.c_str());
  check(IDC_CV_ANYPOLICY, page.anyPolicy);
  limit(IDC_CV_POLICIES, kAxPoliciesEditLimit);
  set_text(IDC_CV_POLICIES, page.policies.c_str());
  // Comes after the fields are filled, so that the enabled state matches the method just checked.
  show_method(page.ocsp);
}

// Disabled controls keep their contents. store() still reads them, so the CRL settings survive a
// switch to OCSP.
void CCvConfigDlg::show_method(bool ocsp) {
  for (int id : {IDC_CV_CRL_USERONLY, IDC_CV_CRL_FULL, IDC_CV_CRL_NONE, IDC_CV_CRL_SAVE,
                 IDC_CV_ARLDN, IDC_CV_ARLDN_LABEL})
    enable(id, AxCvCrlControlsEnabled(ocsp));
  enable(IDC_CV_OCSP_SETTINGS, AxCvOcspButtonEnabled(ocsp));
}

bool CCvConfigDlg::on_command(int id, int notification) {
  switch (id) {
    case IDC_CV_METHOD_CRL:
    case IDC_CV_METHOD_OCSP:
      CheckRadioButton(window(), IDC_CV_METHOD_CRL, IDC_CV_METHOD_OCSP, id);
      show_method(id == IDC_CV_METHOD_OCSP);
      return true;
    case IDC_CV_OCSP_SETTINGS: {
      // This dialog saves its own settings on OK, apart from rec_. Cancelling this page afterwards
      // does not take them back.
      COcspConfigDlg ocsp(ctx_);
      ocsp.run(IDD_OCSP_CONFIG);
      return true;
    }
    default:
      // OK and Cancel go to the base page, which calls this class's store() on OK.
      return CConfigPage::on_command(id, notification);
  }
}

void CCvConfigDlg::store() {
  AxCvPage page;
  page.pathValidation = checked(IDC_CV_PATHVALIDATION);
  // OCSP is the result whenever the CRL radio is not checked, whereas on the next line the "none"
  // choice is the fallback.
  page.ocsp = !checked(IDC_CV_METHOD_CRL);
  page.crlRadio = checked(IDC_CV_CRL_USERONLY) ? IDC_CV_CRL_USERONLY
                  : checked(IDC_CV_CRL_FULL)   ? IDC_CV_CRL_FULL
                                               : IDC_CV_CRL_NONE;
  page.crlSave = checked(IDC_CV_CRL_SAVE);
  page.arlDn = limited_text(IDC_CV_ARLDN, kAxArlDnEditLimit);
  page.anyPolicy = checked(IDC_CV_ANYPOLICY);
  page.policies = limited_text(IDC_CV_POLICIES, kAxPoliciesEditLimit);
  AxStoreCvPage(page, rec_);
}

}  // namespace dialogs
