/*
 * Keeps the conversion dialog's decisions in two objects: the caller's run, which holds the
 * outcome, and the view, which mirrors it for the window. start must run first, since it resets
 * the view and picks the direction from whether a certificate row was chosen. The radio and check
 * box methods then change run and view together, so that the two do not drift apart. ok validates
 * the file name and fills the run's texts last.
 */
#include "control/certset_ops/convert_dialog.h"

#include "control/certset_ops/convert_ids.h"
#include "control/certset_ops/convert_texts.h"
#include "control/certset_ops/op_common.h"
#include "control/message_box.h"
#include "control/texts.h"
#include "ui/ui.h"

namespace {

void warn(const char* text) {
  AxMessageBox(text, kAxCaptionCertManagement, ui::kIconExclamation);
}

}  // namespace

void AxConvertDialog::start() {
  view_ = AxConvertView{};
  view_.title = kAxConvertTitle;
  view_.okText = kAxConvertOkText;
  run_.includeSigning = true;
  run_.includeKeyManagement = true;
  if (run_.rowChosen) {
    show_export();
  } else {
    show_import();
    // Must follow show_import, which empties the disabled set; set earlier, the two check boxes
    // would stay enabled.
    view_.disabled = {IDC_CONVERT_SIGNING, IDC_CONVERT_KEY_MANAGEMENT};
  }
  if (run_.storeClass != 1) {
    view_.pfxText = kAxRadioPfxOther;
    view_.directoryText = kAxRadioDirectory;
  }
  view_.hidden = {IDC_CONVERT_FILE2, IDC_CONVERT_BROWSE2};
  view_.media = {kAxMediumFloppy, kAxMediumHardDisk, kAxMediumSmartCard, kAxMediumUsb,
                 kAxMediumToken};
  view_.selectedMedium = 1;
}

void AxConvertDialog::show_export() {
  run_.direction = AX_CONVERT_EXPORT;
  view_.arrow = kAxArrowExport;
  view_.checkedRadio = IDC_CONVERT_DIRECTORY;
  view_.disabled = {IDC_CONVERT_MEDIUM_LABEL, IDC_CONVERT_MEDIUM};
}

void AxConvertDialog::show_import() {
  run_.direction = AX_CONVERT_IMPORT;
  view_.arrow = kAxArrowImport;
  view_.checkedRadio = IDC_CONVERT_PFX;
  view_.disabled.clear();
}

void AxConvertDialog::pick_pfx() { show_import(); }

// Exporting needs a chosen row. Without one the direction is left alone and the radio is put back
// on the PFX button.
void AxConvertDialog::pick_directory() {
  if (run_.rowChosen) {
    show_export();
    return;
  }
  warn(kAxChooseCertText);
  view_.checkedRadio = IDC_CONVERT_PFX;
}

void AxConvertDialog::toggle_signing() {
  // The signing set is the one every file carries: it cannot be left out.
  if (run_.includeSigning) warn(kAxSigningRequiredText);
  // Set again after the warning, so the view shows the box checked whatever the click did to the
  // control.
  run_.includeSigning = true;
  view_.signingChecked = true;
}

void AxConvertDialog::toggle_key_management() {
  run_.includeKeyManagement = !run_.includeKeyManagement;
  view_.keyManagementChecked = run_.includeKeyManagement;
}

bool AxConvertDialog::ok(const std::string& fileName, const std::string& mediumText) {
  const bool import = run_.direction == AX_CONVERT_IMPORT;
  // A name the field cannot hold whole is refused as no name is.
  if (fileName.empty() || !certset_ops::copy_field(run_.fileName, fileName.c_str())) {
    warn(import ? kAxNameFileText : kAxNameFolderText);
    return false;
  }
  // Only an import carries the medium's text. One that does not fit is left empty and does not
  // stop the OK.
  if (import && !certset_ops::copy_field(run_.mediumText, mediumText.c_str()))
    run_.mediumText[0] = '\0';
  return true;
}

AxConvertBrowse AxConvertDialog::browse() const {
  AxConvertBrowse b;
  // The direction decides between saving and opening, the store class alone decides the file
  // types.
  b.save = run_.direction == AX_CONVERT_EXPORT;
  if (run_.storeClass == 1) {
    b.filters = {{"Personal Information Exchange(*.pfx)", "*.pfx"},
                 {"PKCS#12(*.p12)", "*.p12"},
                 {kAxFilterAllFiles, "*.*"}};
    b.defaultExtension = "pfx";
  } else {
    b.filters = {{kAxFilterDer, "*.der"}, {kAxFilterAllFiles, "*.*"}};
    b.defaultExtension = "der";
  }
  return b;
}
