// One run of the certificate choice apart from its window: the title and
// classes of the purpose, the media buttons, listing a medium into rows,
// the column orders, and the OK decision that fills the chosen record.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "control/select/cert_rows.h"
#include "control/select/default_medium.h"
#include "control/select/dialog_seam.h"
#include "env/context.h"

// Where the rows of a medium come from: by default the certificate lists of
// the storage layer, with the names as they stand on the nodes. The medium
// steps of the device choice and the names of the policy and CA tables plug
// in here; tests put lists of their own.
struct AxSelectionServices {
  // Opens the medium (device media ask for their driver or drive). 0 to go on.
  int (*openMedium)(T_CONTEXT* ctx, T_MEDIA_NODE* medium) = nullptr;
  // The certificates of a store class and item kind on the medium, as a
  // list the session frees with T_FreeCertList.
  int (*listCerts)(T_CONTEXT* ctx, int storeClass, int itemKind, T_MEDIA_NODE* medium,
                   T_CERT_NODE** out) = nullptr;
  AxRowNaming naming;
  // The notice of an old password on the chosen signing key file; none
  // when null.
  int (*warnPasswordAge)(T_CONTEXT* ctx, const char* keyFile, int validDays,
                         int alarmDays) = nullptr;
};
AxSelectionServices AxDefaultSelectionServices();
void AxSetSelectionServices(const AxSelectionServices& services);
const AxSelectionServices& AxGetSelectionServices();

class AxSelection {
 public:
  AxSelection(T_CONTEXT* ctx, AxCertSelectRun& run);
  ~AxSelection();
  AxSelection(const AxSelection&) = delete;
  AxSelection& operator=(const AxSelection&) = delete;

  // "인증서 선택", or "인증서 선택 [<operation>]" with an operation mode.
  std::string title() const;
  bool passwordShown() const { return run_.purpose != AX_PURPOSE_NO_PASSWORD; }
  // Reloads the configuration and takes the media list; the button of the
  // default medium, which the dialog lists first.
  const AxMediumButton& start();

  // Lists the medium of a button; its rows, first ordered by subject and
  // issuer for the disk media (and for the default medium at start).
  void list(const AxMediumButton& button, bool atStart);
  const std::vector<AxCertRow>& rows() const { return rows_; }
  const AxMediumButton* medium() const { return button_; }
  // The CryptoAPI medium takes no password.
  bool passwordEnabled() const;
  // Characters the password field takes: a security token's PIN field is
  // smaller than the password field.
  std::size_t passwordLimit() const;
  // The label id shown above the password field.
  int passwordLabel() const;

  // A header click: flips that column's direction and re-sorts. False for
  // the path column, which does not sort.
  bool sort(int column);

  // OK with the selected row (-1: none) and the typed password: the warning
  // to show (the dialog stays), or empty with the run's record filled.
  std::string confirm(int row, const char* password);

  // The view and verify buttons on the selected row (-1: none): the viewer
  // of the row's certificate, or its validation with the typed password
  // and a message with the outcome. With no row, the no-selection notice.
  void view(int row);
  void verify(int row, const char* password);

 private:
  T_CONTEXT* ctx_;
  AxCertSelectRun& run_;
  T_MEDIA_NODE* media_ = nullptr;   // owned by the toolkit
  T_MEDIA_NODE* chosen_ = nullptr;  // the listed medium
  const AxMediumButton* button_ = nullptr;
  T_CERT_NODE* certs_ = nullptr;  // owned
  std::vector<AxCertRow> rows_;
  std::array<bool, AX_CERT_COLUMNS> ascending_{};

  // The record of a row (password as typed) and its store class. False
  // when the row does not name a set.
  bool row_record(int row, const char* password, T_MEDIA_INFO* record, int* storeClass) const;
};

// The fixed file a viewed certificate is written to, removed when a
// selection ends.
inline constexpr char AX_TEMP_CERT_FILE[] = "movra_tmpcert.der";
