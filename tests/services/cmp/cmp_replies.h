// The recorded replies of tests/data/cmp/replies.txt: how each was asked
// for (the CA's options and the keys the client supplied, all of the test
// PKI) and what processing it must give. cmp_ca_test.cpp records them from
// the test CA; cmp_replay_test.cpp replays them without it.
#pragma once

#include "services/cmp/cmp_client.h"
#include "services/cmp/cmp_texts.h"

namespace cmp_test {

inline constexpr const char* kPolicyUserKm =
    "key_size=1024$algorithm=sha1WithRSAEncryption$km_key_gen=user";
inline constexpr const char* kPolicyCaKm =
    "key_size=1024$algorithm=sha256WithRSAEncryption$km_key_gen=ca";
inline constexpr const char* kPolicyNoKm = "key_size=1024$algorithm=sha1WithRSAEncryption";
// The current signing set of every update.
inline constexpr const char* kCurrentSet = "user01-sign";

struct ReplyScenario {
  const char* name;
  int kind;        // request kind
  int updateMode;  // updates only
  const char* policy;
  const char* km;  // the CA's --km
  const char* fault;
  int history;          // the CA's --history
  const char* signSet;  // the (new) signing pair the client supplied
  const char* kmSet;    // the key-management pair supplied or current; "" none
  // What processing the reply gives.
  int result;
  const char* text;  // prefix of the result's text
  int status;
};

inline constexpr ReplyScenario kReplyScenarios[] = {
    {"ip-user-km", 1, 0, kPolicyUserKm, "user", "", 1, "user01-sign", "user01-km", 0,
     tk::cmp::kTextIssued, 0},
    {"ip-ca-km", 1, 0, kPolicyCaKm, "ca", "", 1, "user01-sign", "", 0, tk::cmp::kTextIssued, 0},
    {"krp-history", 5, 0, kPolicyCaKm, "ca", "", 3, "user01-sign", "", 0,
     tk::cmp::kTextRecovered, 0},
    {"kup-key", 2, T_CMP_UPDATE_KEY, kPolicyNoKm, "user", "", 1, "user02-sign", "", 0,
     tk::cmp::kTextKeyUpdated, 0},
    {"kup-cert", 2, T_CMP_UPDATE_CERT, kPolicyUserKm, "user", "", 1, kCurrentSet, "user01-km", 0,
     tk::cmp::kTextCertUpdated, 0},
    {"ip-refused", 1, 0, kPolicyUserKm, "user", "refuse", 1, "user01-sign", "user01-km", -1,
     tk::cmp::kTextIpRefused, 2},
    {"ip-granted-mods", 1, 0, kPolicyUserKm, "user", "granted-mods", 1, "user01-sign", "user01-km",
     -1, tk::cmp::kTextIpRefused, 1},
    {"krp-refused", 5, 0, kPolicyUserKm, "user", "refuse", 1, "user01-sign", "user01-km", -1,
     tk::cmp::kTextKrpRefused, 2},
    {"ip-bad-mac", 1, 0, kPolicyUserKm, "user", "bad-mac", 1, "user01-sign", "user01-km", -1,
     tk::cmp::kTextMacMismatch, 2},
    {"ip-bad-nonce", 1, 0, kPolicyUserKm, "user", "bad-nonce", 1, "user01-sign", "user01-km", -1,
     tk::cmp::kTextNonce, 2},
    {"ip-wrong-body", 1, 0, kPolicyUserKm, "user", "wrong-body", 1, "user01-sign", "user01-km",
     T_ERR_CMP_REPLY_BODY, "", 0},
    {"ip-no-km-cert-key", 1, 0, kPolicyUserKm, "user", "no-km-cert-key", 1, "user01-sign",
     "user01-km", -1, tk::cmp::kTextKmCertUnreadable, 2},
    {"kup-unprotected", 2, T_CMP_UPDATE_KEY, kPolicyNoKm, "user", "kup-unprotected", 1,
     "user02-sign", "", -1, tk::cmp::kTextProtSignature, 2},
    {"kup-bad-signature", 2, T_CMP_UPDATE_KEY, kPolicyNoKm, "user", "kup-bad-signature", 1,
     "user02-sign", "", -1, tk::cmp::kTextProtSignature, 2},
    {"kup-refused", 2, T_CMP_UPDATE_KEY, kPolicyNoKm, "user", "refuse", 1, "user02-sign", "", -1,
     tk::cmp::kTextKupRefused, 2},
};

}  // namespace cmp_test
