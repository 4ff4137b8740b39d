// One run of the certificate manager apart from its window: the medium
// shown, the five store tabs and their list layouts, the usage and CA
// filters, the rows and their orders, the states of the eight buttons, the
// status line, and the record a row gives the operations. The dialog copies
// this state into its controls after each step.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "control/select/cert_rows.h"
#include "env/context.h"
#include "storage/config/ca_list.h"

inline constexpr int AX_MANAGER_TABS = 5;

struct AxListColumn {
  const char* title;
  int width;
  int field;  // AxCertColumn shown in this column
};

struct AxManagerButtons {
  bool copy = false, password = false, del = false, convert = false, view = false;
  bool passwordShown = true, rootCheckShown = false, caFilterShown = true;
};

class AxCertManager {
 public:
  explicit AxCertManager(T_CONTEXT* ctx);
  ~AxCertManager();  // AxClearTempCert
  AxCertManager(const AxCertManager&) = delete;
  AxCertManager& operator=(const AxCertManager&) = delete;

  // The dialog's opening; false (after the message) without a context.
  bool start();

  // The user's steps.
  void pressMedium(int buttonId);
  void changeTab(int tab);
  void changeUsage(int entry);
  void changeCaFilter(int entry);
  void clickRow(int row);
  void doubleClickRow(int row);
  // A header click on a shown column: flips its direction and sorts.
  void sortColumn(int column);
  // Buttons 207 to 212; 213 and close are the window's.
  void pressButton(int id);

  // What the window shows.
  int tab() const { return tab_ < 0 ? 0 : tab_; }
  int storeClass() const { return storeClass_; }
  int usage() const { return usage_; }
  int mediumSubKind() const { return subKind_; }
  std::vector<AxListColumn> columns() const;
  // The texts of a row in the shown columns.
  std::vector<std::string> rowTexts(std::size_t row) const;
  const std::vector<AxCertRow>& rows() const { return rows_; }
  int selectedRow() const { return selected_; }
  bool rowChosenByClick() const { return chosenByClick_; }
  const std::vector<std::string>& usageEntries() const { return usageEntries_; }
  int usageIndex() const { return usage_ == 4 ? 1 : 0; }
  const std::vector<std::string>& caEntries() const { return caEntries_; }
  int caIndex() const { return caIndex_; }
  const AxManagerButtons& buttons() const { return buttons_; }
  const std::string& status() const { return status_; }
  bool allCas() const { return allCas_; }
  const T_CA_INFO* chosenCa() const { return chosenCa_; }

 private:
  friend int AxGetSelectedCertRecord(AxCertManager* m, T_MEDIA_INFO* rec);
  friend void AxFillCertList(AxCertManager* m);
  friend int AxRefreshCertList(AxCertManager* m);
  friend void AxClearTempCert(AxCertManager* m);

  void openMedium(int subKind);
  void loadTab();
  void fillUsage();
  void fillCaFilter();
  bool applyCaEntry(int entry);
  void clearRows();
  void selectFirstRow();
  void setRowButtons(bool enabled);
  void tokenButtons();
  void sortAscending(int field);
  T_CERT_NODE* shownList() const;
  T_MEDIA_NODE* diskNode() const;

  void copy();
  void changePassword();
  void remove();
  void convert();
  void view();
  void rootCheck();

  T_CONTEXT* ctx_;
  T_MEDIA_NODE* media_ = nullptr;  // the configured list (the toolkit's)
  T_CA_INFO* cas_ = nullptr;       // the toolkit's
  T_MEDIA_NODE* medium_ = nullptr;
  int subKind_ = 14;
  T_CA_INFO* chosenCa_ = nullptr;
  bool allCas_ = true;
  int caIndex_ = 0;
  T_MEDIA_NODE* built_ = nullptr;  // media list built by the certificate search (owned)
  T_MEDIA_NODE* listed_ = nullptr;  // the node whose list the rows show
  int tab_ = -1;
  int storeClass_ = 1;
  int usage_ = 3;
  int selected_ = -1;
  bool firstFill_ = true;
  bool chosenByClick_ = false;
  std::vector<AxCertRow> rows_;
  std::vector<std::string> usageEntries_;
  std::vector<std::string> caEntries_;
  AxManagerButtons buttons_;
  std::string status_;
  // Directions of the five-column layout and of the four-column one.
  std::array<bool, 5> ownAscending_{};
  std::array<bool, 5> otherAscending_{};
};

// The record of the selected row (rec is zeroed first): 0; -1 without a
// selected row or medium, or when the row's certificate is not found.
int AxGetSelectedCertRecord(AxCertManager* m, T_MEDIA_INFO* rec);
// Reads and shows the certificates of the medium, tab, usage and CA filter.
void AxFillCertList(AxCertManager* m);
// Clears the rows and the selection and fills again; -1 without context or
// medium.
int AxRefreshCertList(AxCertManager* m);
// The clean-up at the end of a run.
void AxClearTempCert(AxCertManager* m);
