// The password change of a set's private keys: every key is re-encrypted in
// memory, then all are replaced in one change of the set, so the set never
// ends half changed.
#include <array>
#include <cstring>

#include "control/certset_ops/certset_ops.h"
#include "control/certset_ops/certset_texts.h"
#include "control/certset_ops/op_common.h"
#include "control/owned_data.h"
#include "control/select/dialog_seam.h"
#include "env/result.h"
#include "foundation/text/password_rule.h"
#include "storage/config/ca_list.h"
#include "storage/config/config_common.h"
#include "storage/keys/media_keys.h"
#include "storage/media/media_items.h"
#include "storage/media/media_vid.h"
#include "storage/media/set_change.h"
#include "storage/keys/pbe_private_key.h"

namespace {

using certset_ops::copy_field;
using certset_ops::set_library_message;
using certset_ops::set_message;

constexpr int kRuleNonDigits = 20011;

struct Passwords {
  char oldText[AX_PASSWORD_MAX + 1] = {};
  char newText[AX_PASSWORD_MAX + 1] = {};
  ~Passwords() {
    plat::secure_wipe(oldText, sizeof oldText);
    plat::secure_wipe(newText, sizeof newText);
  }
};

struct Rule {
  bool on = false;
  int level = 0;
  int minLength = 8;
};

Rule configured_rule(T_CONTEXT* ctx) {
  Rule rule;
  const T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
  if (cfg == nullptr || cfg->SUBJECT_PWD_POLICYOP != 1) return rule;
  rule.on = true;
  rule.level = cfg->SUBJECT_PWD_RANDOMLEVEL;
  if (cfg->SUBJECT_PWD_MINLEN >= 8 && cfg->SUBJECT_PWD_MINLEN <= 16)
    rule.minLength = cfg->SUBJECT_PWD_MINLEN;
  return rule;
}

// The change dialog for missing passwords: 0, or -1 when cancelled.
int ask_passwords(const Rule& rule, Passwords& p) {
  AxChangePasswordRun run;
  run.ruleSwitch = rule.on ? 1 : 0;
  run.ruleLevel = rule.level;
  run.minLength = rule.minLength;
  const int end = AxCurrentDialogs().change_password(run);
  if (end == AX_END_CANCEL) return -1;
  copy_field(p.oldText, end == AX_END_OK ? run.oldPassword : "");
  copy_field(p.newText, end == AX_END_OK ? run.newPassword : "");
  return 0;
}

// Whether the rule refuses the new password (the code is in the context).
bool rule_refuses(T_CONTEXT* ctx, const Rule& rule, const char* password) {
  if (!rule.on || T_CheckPasswordRule(ctx, password, 1, 1, rule.level) == 0) return false;
  if (rule.level >= 2) return true;
  return rule.level == 1 && T_GetLastError(ctx) == kRuleNonDigits;
}

struct KeySlot {
  int item;
  OwnedData stored;
  OwnedData renewed;
  KeySlot(T_CONTEXT* ctx, int keyItem) : item(keyItem), stored(ctx), renewed(ctx) {}
};

// Whether the password opens the stored key.
bool opens(T_CONTEXT* ctx, const char* password, const CSSM_DATA& stored) {
  OwnedData key(ctx);
  return T_PBE_DecryptPrivateKey(ctx, password, &stored, &key.data, nullptr) == 0;
}

// Re-encrypts every key of the set under the new password and replaces
// them in one change of the set: the medium then holds all keys under the
// new password, or all as they were. A set that an earlier change split
// (a key already under the new password) is mended: such a key is left as
// it is, as long as the old password opens the others.
int change_keys(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int storeClass, const char* oldPwd,
                const char* newPwd) {
  tk::media::SetChange change(ctx, rec, storeClass);
  if (const int rc = change.status(); rc != 0) return rc;
  std::array<KeySlot, 2> keys{KeySlot(ctx, T_ITEM_SIGN_KEY), KeySlot(ctx, T_ITEM_KM_KEY)};
  // A smart card keeps R in a file of its own beside the key; R belongs to
  // the signing key only.
  const CSSM_DATA r =
      rec->mediaKind == T_MEDIA_SMARTCARD ? CSSM_DATA{0, nullptr} : TI_MediaVidRandom(rec);
  int renewed = 0;
  int refusal = 0;
  for (KeySlot& k : keys) {
    if (change.read(k.item, &k.stored.data) != 0) continue;
    const CSSM_DATA* random = k.item == T_ITEM_SIGN_KEY && r.Length != 0 ? &r : nullptr;
    const int rc =
        TI_ReencryptPrivateKey(ctx, oldPwd, newPwd, &k.stored.data, random, &k.renewed.data);
    if (rc == 0) {
      if (const int staged = change.write(k.item, &k.renewed.data); staged != 0) return staged;
      ++renewed;
      continue;
    }
    if (!opens(ctx, newPwd, k.stored.data)) return TI_SetResult(ctx, rc);
    if (refusal == 0) refusal = rc;
  }
  // Keys that only the new password opens are no proof of the old one.
  if (renewed == 0 && refusal != 0) return TI_SetResult(ctx, refusal);
  return change.commit();
}

}  // namespace

int AxChangeCertPassword(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int, int storeClass,
                         const char* oldPwd, const char* newPwd, char* msg) {
  if (ctx == nullptr || rec == nullptr) return -1;
  Passwords p;
  if (!copy_field(p.oldText, oldPwd) || !copy_field(p.newText, newPwd)) {
    set_message(msg, kAxPasswordTooLongText);
    return -1;
  }
  const Rule rule = configured_rule(ctx);
  if ((p.oldText[0] == '\0' || p.newText[0] == '\0') && ask_passwords(rule, p) != 0) return -1;
  if (std::strcmp(p.oldText, p.newText) == 0) {
    set_message(msg, kAxSamePasswordText);
    return -1;
  }
  if (rule_refuses(ctx, rule, p.newText)) {
    set_library_message(ctx, msg);
    return -1;
  }
  certset_ops::clear_file_name_unless_government(ctx, rec);
  const int rc = change_keys(ctx, rec, storeClass, p.oldText, p.newText);
  TI_ReleaseMediaVidRandom(ctx, rec);
  if (rc == 0) return 0;
  set_library_message(ctx, msg);
  return -1;
}
