// The certificate trust list of a directory entry: a signed trust list
// whose signer is the trusted root.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/cms_signed.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/asn1/trust_list.h"
#include "services/ldap/ldap_client.h"
#include "services/ldap/ldap_codes.h"
#include "services/ldap/ldap_internal.h"
#include "services/ldap/ldap_values.h"
#include "storage/config/verify_context.h"

namespace {

constexpr const char* kBinaryName = "certificatetrustlist;binary";
constexpr const char* kPlainName = "certificatetrustlist";

// The certificates and the first signer of a signed message, whatever its
// content: a trust list, or any other content.
struct SignedParts {
  std::vector<asn1::Certificate> certificates;
  asn1::SignerIdentifier signer;
};

template <class Signed>
std::optional<SignedParts> parts_of(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pdu,
                                    const std::vector<uint8_t>& bytes) {
  tk::PduValue<Signed> sd(ctx, world, pdu);
  if (!sd.decode(bytes.data(), bytes.size()) || sd.get()->signerInfos.empty()) return std::nullopt;
  SignedParts parts{{}, sd.get()->signerInfos.front().sid};
  if (sd.get()->certificates)
    for (const asn1::CertificateChoices& c : *sd.get()->certificates)
      if (c.value.index() == asn1::CertificateChoices::kCertificate)
        parts.certificates.push_back(std::get<asn1::CertificateChoices::kCertificate>(c.value));
  return parts;
}

// The signed message of a value: a ContentInfo around signed data, or the
// bare signed data.
std::optional<SignedParts> decode_signed(T_CONTEXT* ctx, T_ASN1_WORLD* world,
                                         const std::vector<uint8_t>& value) {
  std::vector<uint8_t> inner = value;
  tk::PduValue<asn1::ContentInfo> info(ctx, world, asn1::pdu::kContentInfo);
  if (info.decode(value.data(), value.size()) && info.get()->content)
    inner.assign(info.get()->content->encoding.begin(), info.get()->content->encoding.end());
  if (auto p = parts_of<asn1::SignedDataCTL>(ctx, world, asn1::pdu::kSignedDataCTL, inner))
    return p;
  return parts_of<asn1::SignedData>(ctx, world, asn1::pdu::kSignedData, inner);
}

const asn1::Certificate* signer_certificate(const SignedParts& parts) {
  if (parts.signer.value.index() != asn1::SignerIdentifier::kIssuerAndSerialNumber) return nullptr;
  const auto& id = std::get<asn1::SignerIdentifier::kIssuerAndSerialNumber>(parts.signer.value);
  for (const asn1::Certificate& c : parts.certificates)
    if (c.tbsCertificate.serialNumber == id.serialNumber && c.tbsCertificate.issuer == id.issuer)
      return &c;
  return nullptr;
}

// Whether the signer is the trusted root held in the verification context:
// its certificate, or another certificate of the same key. A DN text says
// nothing about who signed: anyone can put the root's name in a
// certificate of their own.
bool is_trusted_root(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Certificate& signer) {
  const T_CERT_CHAIN_NODE* root = vctx->trustedRoot;
  if (root == nullptr || root->cert == nullptr) return false;
  tk::PduValue<asn1::Certificate> cert(vctx->owner, world, asn1::pdu::kCertificate);
  if (!cert.decode_der_or_base64(*root->cert)) return false;
  return cert.get()->tbsCertificate.subjectPublicKeyInfo ==
         signer.tbsCertificate.subjectPublicKeyInfo;
}

// 0 when the value is a signed message whose signer is among its
// certificates and is the trusted root (by key); 50042, 60015 or 50001
// otherwise.
int TI_CheckCtlValue(T_VERIFY_CONTEXT* vctx, const std::vector<uint8_t>& value) {
  T_CONTEXT* ctx = vctx->owner;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  const std::optional<SignedParts> parts = decode_signed(ctx, world.get(), value);
  if (!parts) return T_ERR_DIR_NO_CTL;
  const asn1::Certificate* signer = signer_certificate(*parts);
  if (signer == nullptr) return T_ERR_CTL_NO_SIGNER;
  return is_trusted_root(vctx, world.get(), *signer) ? T_OK : T_ERR_CERT_INPUT;
}

// The entry of the first search: with the ";binary" name, then the plain
// name when that search succeeded.
bool search_ctl(plat::ldap::Session* session, const char* dn,
                std::vector<plat::ldap::Entry>* entries, bool* plain_first, int* rc) {
  const std::vector<std::string> binary{kBinaryName};
  const std::vector<std::string> plain{kPlainName};
  using plat::ldap::SearchStatus;
  *plain_first = false;
  SearchStatus found = session->search(dn, plat::ldap::Scope::kBase, "(objectclass=*)", &binary, entries);
  if (found == SearchStatus::kFailed) return true;  // whatever came back with the error is used
  if (found == SearchStatus::kOk) {
    *plain_first = true;
    found = session->search(dn, plat::ldap::Scope::kBase, "(objectclass=*)", &plain, entries);
    if (found == SearchStatus::kOk) return true;
  }
  *rc = found == SearchStatus::kTooLarge ? T_ERR_DIR_TOO_LARGE : T_ERR_DIR_NO_CTL;
  return false;
}

}  // namespace

int T_GetCtlFromDirectory(T_VERIFY_CONTEXT* vctx, const char* host, int port, const char* dn,
                          CSSM_DATA* out) {
  T_CONTEXT* ctx = tk::ldap::owner(vctx);
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (host == nullptr || dn == nullptr || out == nullptr)
    return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  plat::ldap::Session* session = tk::ldap::connect(vctx, tk::ldap::target_of(host, port),
                                                   tk::ldap::kBindAnonymousPlain, nullptr, nullptr);
  if (session == nullptr) return ctx->lastError;
  std::vector<plat::ldap::Entry> entries;
  bool plain_first = false;
  int rc = T_OK;
  if (!search_ctl(session, dn, &entries, &plain_first, &rc)) {
    if (rc == T_ERR_DIR_TOO_LARGE) tk::ldap::entry_detail(ctx, host, port, dn);
    return TI_SetResult(ctx, rc);
  }
  if (entries.empty()) return TI_SetResult(ctx, T_ERR_DIR_NO_CTL);
  const tk::ldap::Values* values =
      plain_first ? tk::ldap::find_values(entries.front(), {kPlainName, kBinaryName})
                  : tk::ldap::find_values(entries.front(), {kBinaryName, kPlainName});
  if (values == nullptr) return TI_SetResult(ctx, T_ERR_DIR_NO_CTL_ATTR);
  int result = T_ERR_DIR_NO_CTL;
  for (std::size_t i = 0; i < values->size(); ++i) {
    if (TI_IsNullValue(vctx, values, i) == 1) continue;
    result = TI_CheckCtlValue(vctx, (*values)[i]);
    if (result != T_OK) continue;
    const std::vector<uint8_t>& v = (*values)[i];
    if (v.size() >= UINT32_MAX) return TI_SetResult(ctx, T_ERR_MEMORY);
    auto* data = static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(v.size())));
    if (data == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
    std::memcpy(data, v.data(), v.size());
    *out = CSSM_DATA{static_cast<uint32_t>(v.size()), data};
    return TI_SetResult(ctx, T_OK);
  }
  return TI_SetResult(ctx, result);
}
