// Dialogs of the certificate choice and the password prompt answered from
// queues, with a count of what ran, and the record of a hard-disk set as the
// choice gives it.
#pragma once

#include <cstring>
#include <deque>
#include <string>

#include "control/select/dialog_seam.h"
#include "storage/media/media_info.h"

namespace tk_test {

// Dialogs that answer from queues and count what ran.
class ScriptedDialogs final : public AxDialogs {
 public:
  struct Choice {
    int end;
    T_MEDIA_INFO record;
  };
  struct Typed {
    int end;
    std::string text;
  };

  ScriptedDialogs() { AxInstallDialogs(this); }
  ~ScriptedDialogs() override { AxInstallDialogs(nullptr); }
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  int cert_select(AxControl* c, AxCertSelectRun& run) override {
    ++selections;
    lastSelectionMode = c != nullptr ? c->selectionMode : 0;
    lastPurpose = run.purpose;
    if (choices.empty()) return AX_END_CANCEL;
    const Choice next = choices.front();
    choices.pop_front();
    run.record = next.record;
    run.storeClass = 1;
    run.itemKind = run.usage == 1 ? 3 : 4;
    return next.end;
  }
  int password(AxPasswordRun& run) override {
    ++prompts;
    lastMode = run.mode;
    if (typed.empty()) return AX_END_CANCEL;
    const Typed next = typed.front();
    typed.pop_front();
    next.text.copy(run.text, sizeof run.text - 1);
    return next.end;
  }
  int change_password(AxChangePasswordRun&) override { return AX_END_CANCEL; }

  std::deque<Choice> choices;
  std::deque<Typed> typed;
  int selections = 0;
  int prompts = 0;
  int lastPurpose = 0;
  int lastSelectionMode = 0;  // the title's operation mode of the last choice
  int lastMode = 0;
};

// A set on the hard disk in the accredited layout, as the choice gives it.
inline T_MEDIA_INFO disk_set(const std::string& dn, const char* password) {
  T_MEDIA_INFO mi{};
  mi.mediaKind = 1;
  std::strcpy(mi.rootPath, "C:\\Program Files\\NPKI");
  dn.copy(mi.userFolder, sizeof mi.userFolder - 1);
  std::strncpy(mi.password, password, sizeof mi.password - 1);
  mi.folderScheme = T_SCHEME_NPKI;
  return mi;
}

}  // namespace tk_test
