// The message families of the fuzz targets: each input goes through the
// decoder the toolkit applies to it first, then through the decoders of
// what that value carries, as the toolkit's readers go down.
#include "foundation/asn1/cmp.h"
#include "foundation/asn1/ocsp.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pkcs12.h"
#include "foundation/asn1/trust_list.h"
#include "fuzz_target.h"

namespace {

namespace pdu = asn1::pdu;
namespace oids = asn1::oids;

// Null when the input does not decode, so a caller can stop there without counting the refusal as
// a finding. Callers keep the result in a local while they use encodings taken from it.
template <class T>
std::unique_ptr<T> decoded(asn1::ByteView input) {
  return asn1::decode<T>(input, "fuzz");
}

// The OCTET STRING of an open type, or nothing.
template <class Open>
std::unique_ptr<asn1::OctetString> octets(const std::optional<Open>& any) {
  return any ? decoded<asn1::OctetString>(any->encoding) : nullptr;
}

void signed_attributes(const asn1::SetOf<asn1::SignerInfo>& signers) {
  for (const asn1::SignerInfo& si : signers) {
    if (!si.signedAttrs) continue;
    // Inside a SignerInfo the attributes carry the implicit tag [0], but the signature covers them
    // under the SET OF tag. The swap puts 0x31 in place of 0xA0, one octet for one octet, so the
    // length must stay that of the raw bytes.
    const asn1::Bytes as_signed = si.signedAttrs->own_tag_encoding();
    fuzz_require(as_signed.size() == si.signedAttrs->raw.bytes.size());
    fuzz_round_trip(pdu::kSignedAttributes, as_signed);
  }
}

// Checks the whole list first, then the value of a bag as the PDU its bagId selects. A bag with
// another bagId is checked just as a part of the list.
void safe_contents(asn1::ByteView input, int depth) {
  fuzz_round_trip(pdu::kSafeContents, input);
  const auto bags = decoded<asn1::SafeContents>(input);
  if (!bags) return;
  for (const asn1::SafeBag& bag : *bags) {
    const asn1::ByteView value = bag.bagValue.encoding;
    if (bag.bagId == oids::kKeyBag) fuzz_round_trip(pdu::kPrivateKeyInfo, value);
    if (bag.bagId == oids::kPkcs8ShroudedKeyBag)
      fuzz_round_trip(pdu::kEncryptedPrivateKeyInfo, value);
    // Input can nest bags deeply, so depth bounds the recursion: the outer call has depth 0 and
    // the deepest nested one 4, five levels in all.
    if (bag.bagId == oids::kSafeContentsBag && depth < 4) safe_contents(value, depth + 1);
    if (bag.bagId != oids::kCertBag) continue;
    fuzz_round_trip(pdu::kCertBag, value);
    const auto cert = decoded<asn1::CertBag>(value);
    // The optional is there because octets() takes one. A certValue that is no OCTET STRING gives
    // null and ends here.
    if (const auto der = cert ? octets(std::optional(cert->certValue)) : nullptr)
      fuzz_round_trip(pdu::kCertificate, *der);
  }
}

}  // namespace

void cms_fuzz_one(const uint8_t* data, std::size_t size) {
  const asn1::ByteView input{data, size};
  for (int number :
       {pdu::kContentInfo, pdu::kSignedData, pdu::kEnvelopedData, pdu::kSignedAndEnvelopedData})
    fuzz_round_trip(number, input);
  const auto info = decoded<asn1::ContentInfo>(input);
  // Without a ContentInfo, or with one that has no content, the input itself serves as the
  // content, so a bare SignedData still reaches the signer checks below. The contentType is not
  // consulted: each decoder in the list gets the same bytes.
  const asn1::ByteView content =
      info && info->content ? asn1::ByteView(info->content->encoding) : input;
  for (int number :
       {pdu::kSignedData, pdu::kSignedDataCTL, pdu::kEnvelopedData, pdu::kSignedAndEnvelopedData,
        pdu::kDigestedData, pdu::kEncryptedData, pdu::kAuthenticatedData})
    fuzz_round_trip(number, content);
  if (const auto sd = decoded<asn1::SignedData>(content)) signed_attributes(sd->signerInfos);
  if (const auto se = decoded<asn1::SignedAndEnvelopedData>(content))
    signed_attributes(se->signerInfos);
  if (const auto ctl = decoded<asn1::SignedDataCTL>(content)) {
    signed_attributes(ctl->signerInfos);
    // Tag and length take at least two octets, so the content alone must be shorter than the raw
    // encoding, even for an empty list.
    if (const auto& list = ctl->encapContentInfo.content)
      fuzz_require(list->content_octets().size() < list->raw.bytes.size());
  }
}

void ocsp_fuzz_one(const uint8_t* data, std::size_t size) {
  fuzz_round_trip(pdu::kOCSPResponse, {data, size});
  const auto response = decoded<asn1::OCSPResponse>({data, size});
  if (!response || !response->responseBytes) return;
  fuzz_round_trip(pdu::kBasicOCSPResponse, response->responseBytes->response);
  const auto basic = decoded<asn1::BasicOCSPResponse>(response->responseBytes->response);
  if (basic) fuzz_round_trip(pdu::kResponseData, basic->tbsResponseData.raw.bytes);
}

void pkcs12_fuzz_one(const uint8_t* data, std::size_t size) {
  fuzz_round_trip(pdu::kPFX, {data, size});
  const auto pfx = decoded<asn1::PFX>({data, size});
  const auto safe_octets = pfx ? octets(pfx->authSafe.content) : nullptr;
  if (!safe_octets) return;
  fuzz_round_trip(pdu::kAuthenticatedSafe, *safe_octets);
  const auto safe = decoded<asn1::AuthenticatedSafe>(*safe_octets);
  if (!safe) return;
  for (const asn1::SafeContentInfo& ci : *safe) {
    // Nothing is decrypted: encrypted contents are checked as a structure, and the bags inside are
    // not reached.
    if (ci.contentType == oids::kEncryptedData && ci.content)
      fuzz_round_trip(pdu::kEncryptedData, ci.content->encoding);
    if (ci.contentType != oids::kData) continue;
    if (const auto contents = octets(ci.content)) safe_contents(*contents, 0);
  }
}

void cmp_fuzz_one(const uint8_t* data, std::size_t size) {
  fuzz_round_trip(pdu::kPKIMessage, {data, size});
  const auto message = decoded<asn1::PKIMessage>({data, size});
  if (!message) return;
  // Made of a header and a body that decoded, so it decodes too.
  const asn1::Bytes part = message->protected_part();
  // fuzz_round_trip accepts input that does not decode, so the demand that this part decodes has
  // to be made separately.
  fuzz_require(decoded<asn1::ProtectedPart>(part) != nullptr);
  fuzz_round_trip(pdu::kProtectedPart, part);
  using B = asn1::PKIBody;
  const auto& body = message->body.value;
  const asn1::CertReqMessages* requests = nullptr;
  // The three request bodies give the same pointer type, so the index tells them apart; std::get
  // with an index that is not the active one would throw.
  if (body.index() == B::kIr) requests = &std::get<B::kIr>(body);
  if (body.index() == B::kKur) requests = &std::get<B::kKur>(body);
  if (body.index() == B::kKrr) requests = &std::get<B::kKrr>(body);
  if (requests == nullptr) return;
  for (const asn1::CertReqMsg& msg : *requests) {
    if (!msg.certReq.controls) continue;
    for (const asn1::AttributeTypeAndValue& control : *msg.certReq.controls) {
      if (control.type == oids::kOldCertId)
        fuzz_round_trip(pdu::kOldCertId, control.value.encoding);
      if (control.type == oids::kProtocolEncrKey)
        fuzz_round_trip(pdu::kProtocolEncrKey, control.value.encoding);
      if (control.type == oids::kPkiArchiveOptions)
        fuzz_round_trip(pdu::kPKIArchiveOptions, control.value.encoding);
    }
  }
}
