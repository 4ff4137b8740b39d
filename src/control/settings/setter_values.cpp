/*
 * Turns the arguments of the setting methods into fields of a configuration record that the caller
 * owns; nothing is saved here. The writers with texts to check do so before the first assignment,
 * then store values through the put helpers, which hold the rules for leaving a key alone.
 * AxSettingsWeaken compares two records and so needs a copy made before a writer changed the
 * original in place.
 */
#include "control/settings/setter_values.h"

#include <cstring>
#include <initializer_list>

#include "control/errors.h"
#include "control/select/default_medium.h"

namespace {

constexpr int kSeed = 10;

bool given(const char* text) { return text != nullptr && text[0] != '\0'; }

bool all_fit(std::initializer_list<std::pair<const char*, std::size_t>> texts) {
  for (const auto& [text, size] : texts)
    if (!AxSettingTextFits(text, size)) return false;
  return true;
}

// Clears the whole field first, so that no tail of a longer old value remains and the copy, made
// without its terminator, still ends in zero. The text must be shorter than N, which callers check
// beforehand, and must not lie inside the field, as clearing would erase it.
template <std::size_t N>
void put_text(char (&field)[N], const char* text) {
  if (!given(text)) return;
  std::memset(field, 0, N);
  std::memcpy(field, text, std::strlen(text));
}

// Lets a caller pass -1 for a key it does not want to change; 0 is a value and is written.
void put_if_not_negative(int& field, int value) {
  if (value >= 0) field = value;
}

// Above 0 sets 1, 0 sets 0, below 0 leaves the key.
void put_flag(int& field, int value) {
  if (value >= 0) field = value > 0 ? 1 : 0;
}

// An unknown keyword leaves the field as it was and is not reported to the caller.
void put_keyword(int& field, const char* key, const char* word) {
  if (!given(word)) return;
  const int code = T_ConfigKeywordCode(key, word);
  if (code >= 0) field = code;
}

bool is_medium_name(const char* name) {
  for (const AxMediumButton& b : AxMediumButtons())
    if (std::strcmp(b.name, name) == 0) return true;
  return false;
}

}  // namespace

bool AxSettingTextFits(const char* text, std::size_t fieldSize) {
  if (text == nullptr) return true;
  // strnlen stops at the field's size, so a very long text is not read to its end. A field of 16
  // bytes takes 15 characters at most; 16 leave no room for the terminator.
  const std::size_t n = strnlen(text, fieldSize);
  if (n >= fieldSize) return false;
  // The cast matters where char is signed: bytes from 0x80 up, as in Korean text, would be
  // negative there and be refused as control characters.
  for (std::size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7f) return false;
  return true;
}

int AxCipherCodeOf(const char* name) {
  const int code = T_ConfigKeywordCode("PKCS_ENC_ALGORITHM", name);
  return code >= 0 ? code : kSeed;
}

int AxWriteCaServerInfo(T_CONFIG_COMMON& rec, const char* caIp, int cmpPort, int isNtCa,
                        int caVer) {
  // Here the address is required, unlike in AxWriteCMPInform, where an absent one leaves the key.
  // isNtCa and caVer are stored as given.
  if (!given(caIp) || cmpPort < 1 || !AxSettingTextFits(caIp, sizeof rec.CMP_CAIP))
    return AXERR_INVALID_INPUT;
  put_text(rec.CMP_CAIP, caIp);
  rec.CMP_CMPPORT = cmpPort;
  rec.COMMON_ISNTCA = isNtCa;
  rec.CMP_CAVER = caVer;
  return AXERR_OK;
}

int AxWriteValidateCertOption(T_CONFIG_COMMON& rec, int anyPolicy, const char* policies,
                              int pathValidation, int crlCheckOption, int crlCheckType) {
  if (!AxSettingTextFits(policies, sizeof rec.CV_POLICIES)) return AXERR_INVALID_INPUT;
  rec.CV_ANYPOLICY = anyPolicy;
  put_text(rec.CV_POLICIES, policies);
  rec.CV_PATHVALIDATIONOP = pathValidation;
  // For these two, 0 also means "leave the key", so neither can be set to 0 through this writer.
  // The other numbers are written whatever their value.
  if (crlCheckOption > 0) rec.CV_CRL_CHECKOP = crlCheckOption;
  if (crlCheckType > 0) rec.CV_VALIDATIONMETHOD = crlCheckType;
  return AXERR_OK;
}

int AxWriteCertManageOption(T_CONFIG_COMMON& rec, int contentInc, int certPathInc, int encOaep,
                            int certValidation, int saveCrl, int encryptBySignCert,
                            int privKeyEncAlgo) {
  rec.PKCS_SIGN_ISCONTENTINC = contentInc;
  rec.PKCS_SIGN_ISCERTPATHINC = certPathInc;
  rec.PKCS_SIGN_ISENCOAEP = encOaep;
  rec.PKCS_SIGN_CVOP = certValidation;
  rec.CV_CRL_SAVEOP = saveCrl;
  rec.PKCS_ENC_SIGNCERTOP = encryptBySignCert;
  // The one argument here that can leave its key alone, by being 0 or below; the others overwrite
  // theirs.
  if (privKeyEncAlgo > 0) rec.CM_PRIKEY_ENCALG = privKeyEncAlgo;
  return AXERR_OK;
}

int AxWriteAppCommon(T_CONFIG_COMMON& rec, const char* pkiType, int ntCa, int activeDs) {
  if (given(pkiType)) {
    // Compared with regard to case: "GPKI" and "PPKI" are kept, and any other text, "gpki"
    // included, becomes "NPKI". The stored text is thus one of three short words and needs no
    // length check.
    const bool kept = std::strcmp(pkiType, "GPKI") == 0 || std::strcmp(pkiType, "PPKI") == 0;
    put_text(rec.COMMON_PKITYPE, kept ? pkiType : "NPKI");
  }
  put_flag(rec.COMMON_ISNTCA, ntCa);
  put_flag(rec.COMMON_ISACTIVEDS, activeDs);
  return AXERR_OK;
}

int AxWriteCMPInform(T_CONFIG_COMMON& rec, const char* caIp, int cmpPort, const char* kmCertDn,
                     const char* dsIp, int dsPort, int wtlsCert, int caVer) {
  // All three texts are checked together before the first put_text; otherwise a dsIp that is too
  // long would be refused after caIp had already been replaced.
  if (!all_fit({{caIp, sizeof rec.CMP_CAIP},
                {kmCertDn, sizeof rec.CMP_KMCERTDN},
                {dsIp, sizeof rec.CMP_DSIP}}))
    return AXERR_INVALID_INPUT;
  put_text(rec.CMP_CAIP, caIp);
  put_text(rec.CMP_KMCERTDN, kmCertDn);
  put_text(rec.CMP_DSIP, dsIp);
  put_if_not_negative(rec.CMP_CMPPORT, cmpPort);
  put_if_not_negative(rec.CMP_DSPORT, dsPort);
  put_if_not_negative(rec.CMP_CAVER, caVer);
  put_flag(rec.CMP_ISWTLSCERT, wtlsCert);
  return AXERR_OK;
}

int AxWritePKCSInform(T_CONFIG_COMMON& rec, int contentInc, int certPathInc, int cvOp, int encOaep,
                      int saveCert, int encSignCertOp, int encLocalKmCert, int encSaveCert,
                      const char* encAlgorithm) {
  put_if_not_negative(rec.PKCS_SIGN_ISCONTENTINC, contentInc);
  put_if_not_negative(rec.PKCS_SIGN_ISCERTPATHINC, certPathInc);
  put_if_not_negative(rec.PKCS_SIGN_CVOP, cvOp);
  put_if_not_negative(rec.PKCS_SIGN_ISENCOAEP, encOaep);
  put_if_not_negative(rec.PKCS_SIGN_SAVECERT, saveCert);
  put_if_not_negative(rec.PKCS_ENC_SIGNCERTOP, encSignCertOp);
  put_if_not_negative(rec.PKCS_ENC_LOCALKMCERT, encLocalKmCert);
  put_if_not_negative(rec.PKCS_ENC_SAVECERT, encSaveCert);
  // An unknown name selects SEED here, whereas AxWriteCMInform refuses an unknown one. The test
  // for a given text keeps an absent name from resetting the cipher to SEED.
  if (given(encAlgorithm)) rec.PKCS_ENC_ALGORITHM = AxCipherCodeOf(encAlgorithm);
  return AXERR_OK;
}

int AxWriteCVInform(T_CONFIG_COMMON& rec, int anyPolicy, const char* arlDn, const char* policies,
                    int pathValOp, const char* valMethod, const char* crlCheckOp, int crlSaveOp) {
  if (!all_fit({{arlDn, sizeof rec.CV_ARLDN}, {policies, sizeof rec.CV_POLICIES}}))
    return AXERR_INVALID_INPUT;
  put_if_not_negative(rec.CV_ANYPOLICY, anyPolicy);
  put_if_not_negative(rec.CV_PATHVALIDATIONOP, pathValOp);
  put_if_not_negative(rec.CV_CRL_SAVEOP, crlSaveOp);
  put_text(rec.CV_ARLDN, arlDn);
  put_text(rec.CV_POLICIES, policies);
  // The field takes the code T_ConfigKeywordCode gives for the word under this key, so the key
  // text must match the field being written.
  put_keyword(rec.CV_VALIDATIONMETHOD, "CV_VALIDATIONMETHOD", valMethod);
  put_keyword(rec.CV_CRL_CHECKOP, "CV_CRL_CHECKOP", crlCheckOp);
  return AXERR_OK;
}

int AxWriteOPPInform(T_CONFIG_COMMON& rec, const char* raAdminPath, int adminPort) {
  if (!AxSettingTextFits(raAdminPath, sizeof rec.OPP_RAADMIN_PATH)) return AXERR_INVALID_INPUT;
  put_text(rec.OPP_RAADMIN_PATH, raAdminPath);
  put_if_not_negative(rec.OPP_ADMINPORT, adminPort);
  return AXERR_OK;
}

int AxWriteCMInform(T_CONFIG_COMMON& rec, const char* priKeyEncAlg) {
  if (!given(priKeyEncAlg)) return AXERR_OK;
  const int code = T_ConfigKeywordCode("CM_PRIKEY_ENCALG", priKeyEncAlg);
  // Refused rather than replaced by a default, so the caller learns that the protection it asked
  // for was not set.
  if (code < 0) return AXERR_BAD_PBE_ALGORITHM;
  rec.CM_PRIKEY_ENCALG = code;
  return AXERR_OK;
}

int AxWriteSubjectInform(T_CONFIG_COMMON& rec, const char* defaultMedia, int pwdPolicyOp,
                         int pwdMinLen, int pwdRandomLevel, int pwdValidDays, int pwdAlarmDays) {
  // An unknown medium, or one in another case, becomes "HARDDISK". No length check comes before
  // this, so the field must hold the longest name in AxMediumButtons.
  if (given(defaultMedia))
    put_text(rec.SUBJECT_DEFAULT_MEDIA, is_medium_name(defaultMedia) ? defaultMedia : "HARDDISK");
  // From here on negative numbers do not leave keys alone: -1 switches the policy on, as any value
  // but 0 does.
  rec.SUBJECT_PWD_POLICYOP = pwdPolicyOp != 0 ? 1 : 0;
  // Held within 8 to 16: 6 becomes 8, 12 stays and 20 becomes 16. A rule level outside 0 to 2
  // becomes 2, the highest.
  rec.SUBJECT_PWD_MINLEN = pwdMinLen < 8 ? 8 : pwdMinLen > 16 ? 16 : pwdMinLen;
  rec.SUBJECT_PWD_RANDOMLEVEL = pwdRandomLevel >= 0 && pwdRandomLevel <= 2 ? pwdRandomLevel : 2;
  if (pwdValidDays >= 1) {
    rec.SUBJECT_PWD_VALIDDAYS = pwdValidDays;
    // With 90 valid days, an alarm of 7 is kept, while 0 or 100 becomes 3.
    rec.SUBJECT_PWD_ALARMDAYS =
        pwdAlarmDays >= 1 && pwdAlarmDays <= pwdValidDays ? pwdAlarmDays : 3;
  } else {
    // No validity period means nothing to warn about, so both go to 0 whatever pwdAlarmDays says.
    rec.SUBJECT_PWD_VALIDDAYS = 0;
    rec.SUBJECT_PWD_ALARMDAYS = 0;
  }
  return AXERR_OK;
}

namespace {

// Content ciphers by strength: the 128-bit ones, triple DES, then the
// 40- and 56-bit ones and anything unknown.
int cipher_strength(int code) {
  // Only the order of the ranks counts, as they are compared with each other and never stored. A
  // new cipher code must be added here, or a change to it from SEED counts as weakening.
  switch (code) {
    case 10:  // SEED
    case 15:  // NEAT
      return 3;
    case 1:  // 3DES
      return 2;
    default:
      return 1;
  }
}

// Private-key protections by strength: PBES2 with a 128-bit cipher, then
// SEED under PBES1 and triple DES, then the DES ones and anything unknown.
int protection_strength(int code) {
  switch (code) {
    case 8:
    case 19:
    case 21:
    case 23:
      return 3;
    case 7:
    case 16:
      return 2;
    default:
      return 1;
  }
}

}  // namespace

// One loss is enough, and a gain elsewhere does not make up for it. Ciphers of equal rank may be
// exchanged: SEED to NEAT is 3 to 3 and passes, SEED to 3DES is 3 to 2 and counts. For the
// certificate check only a change to 0 counts, not one between other values.
bool AxSettingsWeaken(const T_CONFIG_COMMON& before, const T_CONFIG_COMMON& after) {
  return cipher_strength(after.PKCS_ENC_ALGORITHM) < cipher_strength(before.PKCS_ENC_ALGORITHM) ||
         protection_strength(after.CM_PRIKEY_ENCALG) < protection_strength(before.CM_PRIKEY_ENCALG) ||
         (before.PKCS_SIGN_CVOP != 0 && after.PKCS_SIGN_CVOP == 0) ||
         (before.PKCS_SIGN_ISENCOAEP != 0 && after.PKCS_SIGN_ISENCOAEP == 0) ||
         (before.SUBJECT_PWD_POLICYOP != 0 && after.SUBJECT_PWD_POLICYOP == 0) ||
         after.SUBJECT_PWD_MINLEN < before.SUBJECT_PWD_MINLEN ||
         after.SUBJECT_PWD_RANDOMLEVEL < before.SUBJECT_PWD_RANDOMLEVEL;
}
