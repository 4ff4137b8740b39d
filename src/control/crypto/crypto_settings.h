// The settings of the control's cryptographic methods and of the encrypted
// channel, from lines of "AxMOVRA.ini" ("Name=value"); each has a default
// and a missing line keeps it.
#pragma once

#include <string>

struct AxCryptoSettings {
  // "ChannelConfirmText": the eight characters the web server expects to
  // read from the key-confirmation value.
  std::string channelConfirmText = "TRAVOKEX";
  // "ChannelPinnedCert": Base64 of a server certificate accepted for any
  // host as it stands (empty: none).
  std::string channelPinnedCert;
  // "AllowPlainKeyExport": 1 lets DecryptPrikey write a key in the clear.
  bool allowPlainKeyExport = false;
  // The files of the trial methods.
  std::string rsaPublicKeyFile = "c://program files//RSAPub.key";        // "TrialRsaPublicKeyFile"
  std::string kcdsaPublicKeyFile = "c://program files//KCDSAPub.key";    // "TrialKcdsaPublicKeyFile"
  std::string kcdsaParamFile = "c://program files//KCDSAParam.key";      // "TrialKcdsaParamFile"
  std::string kcdsaSignatureFile = "c:\\sign_travo.dat";                 // "TrialKcdsaSignatureFile"
  std::string decryptedKeyFile = "C:\\Program files\\DecPri.key";       // "TrialDecryptedKeyFile"
  std::string vidRandomFile = "C:\\Program files\\Rvalue.dat";          // "TrialVidRandomFile"
  std::string encryptedKeyFile = "C:\\Program files\\EncPri.key";       // "TrialEncryptedKeyFile"
};

// The settings, read from the configuration on the first call after the
// toolkit started (the defaults until then).
const AxCryptoSettings& AxCryptoConfig();
// Reads them again (after the configuration changed, and in tests).
void AxReloadCryptoConfig();
