/*
 * Holds one settings object for the whole process, filled on first use once the toolkit context
 * exists and overwritten in place by a reload.
 */
#include "control/crypto/crypto_settings.h"

#include "control/library_start.h"

namespace {

AxCryptoSettings settings;
bool loaded = false;

void take(const char* key, std::string* field) {
  if (auto value = AxConfigLine(key)) *field = std::move(*value);
}

}  // namespace

const AxCryptoSettings& AxCryptoConfig() {
  if (!loaded && AxToolkitContext() != nullptr) AxReloadCryptoConfig();
  return settings;
}

void AxReloadCryptoConfig() {
  // Starting from the defaults lets a line since removed fall back to its default.
  settings = AxCryptoSettings{};
  loaded = AxToolkitContext() != nullptr;
  if (!loaded) return;
  take("ChannelConfirmText", &settings.channelConfirmText);
  take("ChannelPinnedCert", &settings.channelPinnedCert);
  // Only the first character counts: "1" allows the export, while "0", "yes" or no line leaves it
  // off.
  settings.allowPlainKeyExport = AxConfigLine("AllowPlainKeyExport").value_or("").starts_with("1");
  take("TrialRsaPublicKeyFile", &settings.rsaPublicKeyFile);
  take("TrialKcdsaPublicKeyFile", &settings.kcdsaPublicKeyFile);
  take("TrialKcdsaParamFile", &settings.kcdsaParamFile);
  take("TrialKcdsaSignatureFile", &settings.kcdsaSignatureFile);
  take("TrialDecryptedKeyFile", &settings.decryptedKeyFile);
  take("TrialVidRandomFile", &settings.vidRandomFile);
  take("TrialEncryptedKeyFile", &settings.encryptedKeyFile);
}
