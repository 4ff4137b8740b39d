// Samples of the message families: CMS and PKCS #7, trust lists, OCSP,
// PKCS #12, CRMF and CMP, and the identity check. Each fills its optional
// parts and takes every alternative the toolkit reads.
#include <utility>

#include "foundation/asn1/cmp.h"
#include "foundation/asn1/ocsp.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pkcs12.h"
#include "foundation/asn1/trust_list.h"
#include "foundation/asn1/vid.h"
#include "sample_values.h"

namespace asn1_test {

namespace {

using namespace asn1;
namespace p = asn1::pdu;

constexpr auto kSha1 = oid_literal("1.3.14.3.2.26");
constexpr auto kSeedCbc = oid_literal("1.2.410.200004.1.4");
constexpr auto kKcdsa = oid_literal("1.2.410.200004.1.21");

// The values come already encoded, made by any_of, so one attribute type can carry any kind of
// value.
Attribute attribute(const OidLiteral& type, std::initializer_list<Any> values) {
  return {type, SetOf<Any>(values)};
}

// old_cert_id names the same issuer and serial number, and cert_id the same serial number.
IssuerAndSerialNumber issuer_and_serial() {
  return {sample_name("CA131000001"), Integer::from_int64(0x1234567)};
}

// Listed out of DER order (messageDigest before contentType), as a signer
// may send them.
SignedAttributes signed_attributes() {
  // DER orders a SET OF by its encoded octets. Here the length octets decide: 0x18 for
  // contentType, 0x1C for signingTime and 0x2F for messageDigest, so sorting moves messageDigest
  // from first to last.
  return SetOf<Attribute>{
      attribute(oids::kAttrMessageDigest, {any_of(MessageDigest(filler(32, 0x51)))}),
      attribute(oids::kAttrContentType, {any_of(Oid(oids::kData))}),
      attribute(oids::kAttrSigningTime, {any_of(Time{UTCTime{"240301000000Z"}})})};
}

// CMS ties the version to how the signer is named: 1 goes with issuer and serial number, 3 with a
// key identifier as in signer_info_by_key. The signature is filler and not computed from the
// attributes.
SignerInfo signer_info() {
  return {Integer::from_int64(1),
          {issuer_and_serial()},
          alg(kSha256),
          signed_attributes(),
          alg(kSha256Rsa),
          filler(128, 0x70),
          UnsignedAttributes{attribute(oid_literal("1.2.840.113549.1.9.6"), {any_of(Null{})})}};
}

// The counterpart of signer_info: the other way to name a signer, with both sets of attributes
// absent. signed_data holds the two together.
SignerInfo signer_info_by_key() {
  return {Integer::from_int64(3),
          alternative<SignerIdentifier::kSubjectKeyIdentifier, SignerIdentifier>(filler(20, 9)),
          alg(kSha1),
          std::nullopt,
          alg(kKcdsa),
          filler(40, 0x71),
          std::nullopt};
}

CertificateSet certificates() {
  // The second entry is held as encoded, tag and length included. Its second octet, 0x07, counts
  // the seven that follow and must change with them.
  return {{sample_certificate()},
          alternative<CertificateChoices::kOther, CertificateChoices>(
              Any{{0xA3, 0x07, 0x06, 0x03, 0x2A, 0x03, 0x04, 0x05, 0x00}})};
}

// Has the same shape as certificates(): one decoded list and one entry of another form kept as
// encoded, under its own tag.
RevocationInfoChoices crls() {
  return {{sample_crl()},
          alternative<RevocationInfoChoice::kOther, RevocationInfoChoice>(
              Any{{0xA1, 0x07, 0x06, 0x03, 0x2A, 0x03, 0x04, 0x05, 0x00}})};
}

// The two digest algorithms are those of the two signers, SHA-256 for signer_info and SHA-1 for
// signer_info_by_key, so a change to a signer's digest belongs here too.
SignedData signed_data() {
  return {Integer::from_int64(1),
          {alg(kSha256), alg(kSha1)},
          {oids::kData, OctetString(filler(40, 0x20))},
          certificates(),
          crls(),
          {signer_info(), signer_info_by_key()}};
}

// The two times take the two forms of Time: a UTCTime for 2024 and a GeneralizedTime for 2050, the
// first year a two-digit year can no longer express. Of the two subjects, one has attributes and
// the other none.
CertificateTrustList trust_list() {
  return {
      std::nullopt,
      {oid_literal("1.2.410.200004.8.1.1.1")},
      OctetString{0x4B, 0x52},
      Integer::from_int64(17),
      Time{UTCTime{"240301000000Z"}},
      Time{GeneralizedTime{"20500101000000Z"}},
      alg(kSha1),
      SequenceOf<TrustedSubject>{
          {filler(20, 0x30), SetOf<Attribute>{attribute(oid_literal("1.3.6.1.4.1.311.10.11.20"),
                                                        {any_of(OctetString(filler(16, 1)))})}},
          {filler(20, 0x31), std::nullopt}},
      Extensions{{oid_literal("1.3.6.1.4.1.311.10.11.1"), std::nullopt, OctetString{0x05, 0x00}}}};
}

// The trust list sits in the content as a typed value, not as an OCTET STRING or an Any. The
// revocation lists are absent here, while signed_data has them.
SignedDataCTL signed_trust_list() {
  return {Integer::from_int64(1),
          {alg(kSha1)},
          {oids::kTrustList, WithRaw<CertificateTrustList>(trust_list())},
          CertificateSet{{sample_certificate()}},
          std::nullopt,
          {signer_info()}};
}

// by_key picks both the name of the recipient and the version CMS requires with it: 0 for issuer
// and serial number, 2 for a key identifier. The two must change together.
KeyTransRecipientInfo key_trans(bool by_key) {
  return {Integer::from_int64(by_key ? 2 : 0),
          by_key ? alternative<SignerIdentifier::kSubjectKeyIdentifier, RecipientIdentifier>(
                       filler(20, 9))
                 : RecipientIdentifier{issuer_and_serial()},
          alg(kRsa), filler(128, 0x40)};
}

// The initialization vector travels as the parameter of the algorithm. Its 16 octets are one SEED
// block, and the 48 octets of content are three whole blocks, as a padded CBC text would be.
EncryptedContentInfo encrypted_content(const OidLiteral& type) {
  return {type, alg(kSeedCbc, any_of(CBCParameter(filler(16, 0x11)))), filler(48, 0x12)};
}

// A password recipient stays as encoded, its [3] tag included.
const Any kPasswordRecipient{{0xA3, 0x0E, 0x02, 0x01, 0x00, 0x30, 0x06, 0x06, 0x04, 0x2A, 0x03,
                              0x04, 0x05, 0x04, 0x01, 0xAA}};

// The recipients are named by issuer and serial number, by key identifier and by password. The
// last goes in as an already encoded value, so its lengths are kept by hand: 0x0E counts the 14
// octets after it.
EnvelopedData enveloped_data() {
  return {
      Integer::from_int64(2),
      OriginatorInfo{CertificateSet{{sample_certificate()}}, std::nullopt},
      {{key_trans(false)},
       {key_trans(true)},
       alternative<RecipientInfo::kPassword, RecipientInfo>(kPasswordRecipient)},
      encrypted_content(oids::kData),
      UnsignedAttributes{attribute(oid_literal("1.2.3.4"), {any_of(Utf8String{"unprotected"})})}};
}

// Its certificates are written out here and not taken from certificates(), whose second entry has
// a form this type does not allow.
SignedAndEnvelopedData signed_and_enveloped_data() {
  return {Integer::from_int64(1),
          {{key_trans(false)}},
          {alg(kSha1)},
          encrypted_content(oids::kSignedAndEnvelopedData),
          CertificateSet{{sample_certificate()}},  // PKCS #7 knows no other forms
          std::nullopt,
          {signer_info()}};
}

// In CMS the digest algorithm and the authenticated attributes belong together, and the MAC then
// covers the encoded attributes, not the content. Taking one of the two out of the sample means
// taking out the other.
AuthenticatedData authenticated_data() {
  return {Integer::from_int64(0),
          std::nullopt,
          {{key_trans(false)}},
          alg(oid_literal("1.2.840.113549.2.7")),
          alg(kSha256),
          {oids::kData, OctetString(filler(10, 0x22))},
          WithRaw<SetOf<Attribute>>(
              SetOf<Attribute>{attribute(oids::kAttrContentType, {any_of(Oid(oids::kData))})}),
          filler(20, 0x23),
          UnsignedAttributes{attribute(oid_literal("1.2.3.5"), {any_of(Null{})})}};
}

// The content must already be encoded, as any_of does; nothing here checks that it matches the
// type.
ContentInfo content_info(const OidLiteral& type, const Any& content) { return {type, content}; }

// ---- OCSP

CertID cert_id() {
  // Both hashes are 20 octets long, the length of the SHA-1 digest named before them.
  return {alg(kSha1), filler(20, 0x60), filler(20, 0x61), Integer::from_int64(0x1234567)};
}

Extensions nonce_extensions() {
  // An extension value is itself an OCTET STRING, and the nonce is one too, so it is wrapped
  // twice: 20 octets become 22 with their own tag and length, and those 22 are the value of the
  // extension.
  return {{oids::kOcspNonce, std::nullopt, der_of(OctetString(filler(20, 0x62)))},
          {oids::kOcspAcceptableResponses, std::nullopt,
           der_of(AcceptableResponses{oids::kOcspBasic})}};
}

TBSRequest tbs_request() {
  TBSRequest t;
  t.requestorName = gn<GeneralName::kDirectoryName>(sample_name("Hong Gildong"));
  // The first request has an extension marked critical, the second has none, so the optional part
  // is seen both present and absent.
  t.requestList = {{cert_id(), Extensions{{oid_literal("1.2.3.6"), true, OctetString{0x05, 0x00}}}},
                   {cert_id(), std::nullopt}};
  t.requestExtensions = nonce_extensions();
  return t;
}

// One response for each certificate status. The optional parts are spread over them: the first has
// a next update, the second has extensions, the third has neither.
ResponseData response_data() {
  ResponseData r;
  r.responderID = {sample_name("OCSP")};
  r.producedAt = {"20240301000000Z"};
  r.responses = {{cert_id(),
                  alternative<CertStatus::kGood, CertStatus>(Null{}),
                  {"20240301000000Z"},
                  GeneralizedTime{"20240308000000Z"},
                  std::nullopt},
                 {cert_id(),
                  alternative<CertStatus::kRevoked, CertStatus>(
                      RevokedInfo{{"20240201000000Z"}, CRLReason::from_int64(1)}),
                  {"20240301000000Z"},
                  std::nullopt,
                  Extensions{{oid_literal("1.2.3.7"), std::nullopt, OctetString{0x05, 0x00}}}},
                 {cert_id(),
                  alternative<CertStatus::kUnknown, CertStatus>(Null{}),
                  {"20240301000000Z"},
                  std::nullopt,
                  std::nullopt}};
  r.responseExtensions =
      Extensions{{oids::kOcspNonce, std::nullopt, der_of(OctetString(filler(20, 0x62)))}};
  return r;
}

BasicOCSPResponse basic_response() {
  // The second member of a BitString counts the unused bits of its last octet; signatures are
  // whole octets, so it is 0.
  return {response_data(), alg(kSha256Rsa), BitString{filler(128, 0x63), 0},
          SequenceOf<Certificate>{sample_certificate()}};
}

// Changes only what differs from response_data: the responder is named by 20 octets, the length of
// the SHA-1 key hash OCSP uses, and the extensions are taken out so that their absence is encoded
// too.
ResponseData response_by_key() {
  ResponseData r = response_data();
  r.responderID = alternative<ResponderID::kByKey, ResponderID>(filler(20, 0x64));
  r.responseExtensions.reset();
  return r;
}

// ---- PKCS #12

Attribute local_key_id() {
  // In PKCS #12 a key and its certificate are matched by equal local key identifiers.
  // safe_contents puts this one attribute on the shrouded key and on the first certificate.
  return attribute(oids::kAttrLocalKeyId, {any_of(LocalKeyId{0x01, 0x00, 0x00, 0x00})});
}

// The certificate is wrapped twice: its DER goes into an OCTET STRING, and the encoding of that
// becomes the value of the bag.
CertBag cert_bag() {
  return {oids::kX509Certificate, any_of(X509CertificateOctetString(der_of(sample_certificate())))};
}

SafeContents safe_contents() {
  const EncryptedPrivateKeyInfo shrouded{
      alg(oids::kPbeSha3Des, any_of(PBEParameter{filler(8, 0x33), Integer::from_int64(2000)})),
      filler(320, 0x31)};
  // The repeated octet 0x42 is tied to the registry test, which looks for "4242" in the printed
  // text to show that the key stays hidden. Another value here would let that check pass without
  // testing anything.
  const PrivateKeyInfo key{Integer::from_int64(0), alg(kRsa), SecretBytes(300, 0x42), std::nullopt,
                           std::nullopt};
  // Each kind of bag appears, with and without attributes. The BMPString is given its length of 8,
  // four characters of two octets, because its text starts with a zero octet and would otherwise
  // be taken as empty.
  return {{oids::kKeyBag, any_of(key), std::nullopt},
          {oids::kPkcs8ShroudedKeyBag, any_of(shrouded), SetOf<Attribute>{local_key_id()}},
          {oids::kCertBag, any_of(cert_bag()),
           SetOf<Attribute>{local_key_id(),
                            attribute(oid_literal("1.2.840.113549.1.9.20"),
                                      {any_of(BMPString{std::string("\0H\0o\0n\0g", 8)})})}},
          {oids::kCertBag, any_of(cert_bag()), std::nullopt}};
}

// The 64 octets of content are eight RC2 blocks of 8. With no unprotected attributes, CMS sets the
// version to 0.
EncryptedData encrypted_safe() {
  return {
      Integer::from_int64(0),
      {oids::kData,
       alg(oids::kPbeSha40BitRc2, any_of(PBEParameter{filler(8, 0x34), Integer::from_int64(1024)})),
       filler(64, 0x35)},
      std::nullopt};
}

// A safe in the clear is encoded, put in an OCTET STRING and encoded again; an encrypted one is an
// EncryptedData value directly.
AuthenticatedSafe authenticated_safe() {
  return {{oids::kData, any_of(OctetString(der_of(safe_contents())))},
          {oids::kEncryptedData, any_of(encrypted_safe())}};
}

// Builds on authenticated_safe, which builds on safe_contents, so a change to a bag reaches three
// samples. The MAC is filler of the SHA-1 length, 20 octets, and does not follow such a change.
PFX pfx() {
  return {Integer::from_int64(3),
          {oids::kData, any_of(OctetString(der_of(authenticated_safe())))},
          MacData{{alg(kSha1), filler(20, 0x36)}, filler(8, 0x37), Integer::from_int64(2048)}};
}

// ---- CRMF and CMP

const GeneralName kBlankSender = gn<GeneralName::kRfc822Name>(IA5String{" "});

SubjectPublicKeyInfo public_key() { return {alg(kRsa), BitString{filler(140, 3), 0}}; }

// Sets every field assigned here to a value, against the nearly empty templates in cert_requests
// and revocation_request, since a template may leave any part out.
CertTemplate full_template() {
  CertTemplate t;
  t.version = Integer::from_int64(2);
  t.serialNumber = Integer::from_int64(77);
  t.signingAlg = alg(kSha256Rsa);
  t.issuer = sample_name("CA131000001");
  // The two ends use the two forms of Time, as in trust_list.
  t.validity =
      OptionalValidity{Time{UTCTime{"240301000000Z"}}, Time{GeneralizedTime{"20500101000000Z"}}};
  t.subject = sample_name("Hong Gildong");
  t.publicKey = public_key();
  t.issuerUID = BitString{{0x0F}, 0};
  // Four unused bits: 0xF0 keeps its upper half and the lower four bits are zero, as DER requires.
  // The identifier above uses all eight bits.
  t.subjectUID = BitString{{0xF0}, 4};
  // KeyUsage with only bit 0 set: one bit in use and seven unused, which encodes as 03 02 07 80.
  t.extensions = Extensions{{oid_literal("2.5.29.15"), true, der_of(KeyUsage{{0x80}, 7})}};
  return t;
}

OldCertId old_cert_id() {
  return {gn<GeneralName::kDirectoryName>(sample_name("CA131000001")),
          Integer::from_int64(0x1234567)};
}

// Fills all six members of EncryptedValue, while encrypted_value leaves four absent.
PKIArchiveOptions archive_options() {
  EncryptedValue v{alg(kRsa),
                   alg(oid_literal("1.3.14.3.2.7"), any_of(CBCParameter(filler(8, 2)))),
                   BitString{filler(128, 0x41), 0},
                   alg(kRsa),
                   OctetString{0x01},
                   BitString{filler(640, 0x42), 0}};
  // The braces choose the first alternative of each choice; message_samples makes the other ones
  // by name.
  return {EncryptedKey{std::move(v)}};
}

// Each control pairs a type with a value encoded separately, so the compiler cannot catch a value
// put under the wrong OID.
Controls controls() {
  return {{oids::kOldCertId, any_of(old_cert_id())},
          {oids::kProtocolEncrKey, any_of(ProtocolEncrKey(public_key()))},
          {oids::kPkiArchiveOptions, any_of(archive_options())},
          {oids::kRegToken, any_of(RegToken{"token"})}};
}

// Takes the first alternative, a named sender. The MAC alternative is built in message_samples.
POPOSigningKeyInput popo_input() { return {{kBlankSender}, public_key()}; }

// The proof of possession and the template both call public_key(), so they carry the same key. The
// EncryptedVID here leaves out its optional algorithm, which the sample in message_samples gives.
CertReqMsg signing_request() {
  const POPOSigningKey popo{popo_input(), alg(kSha256Rsa), BitString{filler(128, 0x43), 0}};
  const EncryptedVID vid{Integer::from_int64(0), std::nullopt, alg(kRsa), issuer_and_serial(),
                         filler(128, 0x44)};
  return {{Integer::from_int64(0), full_template(), controls()},
          alternative<ProofOfPossession::kSignature, ProofOfPossession>(popo),
          SequenceOf<AttributeTypeAndValue>{{oids::kEncryptedVid, any_of(vid)}}};
}

// Three requests, numbered 0 to 2, each with another proof of possession: a signature, a later
// message for an encryption key, and the word of the registration authority. The last has a
// template with nothing in it.
CertReqMessages cert_requests() {
  CertTemplate km;
  km.publicKey = public_key();
  // A subsequentMessage of 0 is encrCert in CRMF: the certificate comes back encrypted, and being
  // able to read it is the proof.
  const POPOPrivKey subsequent =
      alternative<POPOPrivKey::kSubsequentMessage, POPOPrivKey>(Integer::from_int64(0));
  return {signing_request(),
          {{Integer::from_int64(1), km, std::nullopt},
           alternative<ProofOfPossession::kKeyEncipherment, ProofOfPossession>(subsequent),
           std::nullopt},
          {{Integer::from_int64(2), CertTemplate{}, std::nullopt},
           alternative<ProofOfPossession::kRaVerified, ProofOfPossession>(Null{}),
           std::nullopt}};
}

// std::nullopt leaves the parameters of both algorithms out of the encoding altogether, which is
// not the same as an encoded NULL.
PBMParameter pbm_parameter() {
  return {OctetString(filler(10, 0x45)), alg(kSha1, std::nullopt), Integer::from_int64(2),
          alg(oid_literal("1.3.14.3.2.10"), std::nullopt)};
}

PKIHeader header() {
  PKIHeader h;
  h.pvno = Integer::from_int64(1);
  h.sender = gn<GeneralName::kDirectoryName>(sample_name("Hong Gildong"));
  h.recipient = kBlankSender;
  h.messageTime = GeneralizedTime{"20240301000000Z"};
  h.protectionAlg = alg(oids::kPasswordBasedMac, any_of(pbm_parameter()));
  h.senderKID = OctetString{'1', '2', '3', '4'};
  h.recipKID = OctetString{'9'};
  h.transactionID = filler(16, 0x46);
  // At 128 octets this nonce is just too long for a one-octet length: it is encoded as 04 81 80,
  // while the 16 octets of the next one start with 04 10.
  h.senderNonce = filler(128, 0x47);
  h.recipNonce = filler(16, 0x48);
  h.freeText = PKIFreeText{{"user_notice=hello$key_size=2048"}};
  // The value of an InfoTypeAndValue is optional and absent here; the genp message has one with a
  // value.
  h.generalInfo = SequenceOf<InfoTypeAndValue>{{oid_literal("1.3.6.1.5.5.7.4.1"), std::nullopt}};
  return h;
}

// Only the code varies; the text and the failure bits are the same in each. 0x04 with two unused
// bits leaves six bits, the last of them set, which is bit 5.
PKIStatusInfo status(int64_t code) {
  return {Integer::from_int64(code), PKIFreeText{{"refused"}}, BitString{{0x04}, 2}};
}

// Only the encrypted key and the encrypted value are present. The seed keeps two such values
// apart, so that swapping them would show up in a comparison.
EncryptedValue encrypted_value(uint8_t seed) {
  return {std::nullopt, std::nullopt, BitString{filler(128, seed), 0},
          std::nullopt, std::nullopt, BitString{filler(600, seed), 0}};
}

// The certificate comes encrypted, along with a private key and publication information, against
// the plain certificate with neither in cert_response.
CertifiedKeyPair key_management_pair() {
  return {alternative<CertOrEncCert::kEncryptedCert, CertOrEncCert>(encrypted_value(0x49)),
          encrypted_value(0x4A),
          PKIPublicationInfo{Integer::from_int64(1),
                             SequenceOf<SinglePubInfo>{{Integer::from_int64(0), std::nullopt}}}};
}

// Serves both the ip and the kup message, which share this content. The first response is as bare
// as an accepted one can be, and the second fills the optional parts.
CertRepMessage cert_response() {
  return {SequenceOf<Certificate>{sample_certificate()},
          {{Integer::from_int64(0),
            {Integer::from_int64(0), std::nullopt, std::nullopt},
            CertifiedKeyPair{{sample_certificate()}, std::nullopt, std::nullopt},
            std::nullopt},
           {Integer::from_int64(1), status(0), key_management_pair(), OctetString{'u', 'r', 'l'}}}};
}

// Holds two equal key pairs, so the history is encoded as a list with more than one element.
KeyRecRepContent key_recovery_response() {
  return {status(0), sample_certificate(), SequenceOf<Certificate>{sample_certificate()},
          SequenceOf<CertifiedKeyPair>{key_management_pair(), key_management_pair()}};
}

// One certificate is named by issuer and serial number alone, with a reason as an extension; the
// other uses the full template and has no extensions. The reason is an ENUMERATED, encoded inside
// the extension value as 0A 01 01.
RevReqContent revocation_request() {
  CertTemplate named;
  named.serialNumber = Integer::from_int64(0x1234567);
  named.issuer = sample_name("CA131000001");
  const Extensions reason{{oid_literal("2.5.29.21"), std::nullopt, der_of(Enumerated::from_int64(1))}};
  return {RevDetails{named, reason}, RevDetails{full_template(), std::nullopt}};
}

// Two statuses answer the two entries of revocation_request, in the same order, as CMP expects.
RevRepContent revocation_response() {
  return {SequenceOf<PKIStatusInfo>{status(0), status(2)}, SequenceOf<CertId>{old_cert_id()},
          SequenceOf<CertificateList>{sample_crl()}};
}

// Puts the given body between a header and a protection value that are the same for each message.
// The protection is filler, not computed over them. with_extras decides whether the optional
// extraCerts are encoded.
PKIMessage message(PKIBody body, bool with_extras) {
  PKIMessage m;
  m.header = header();
  m.body = std::move(body);
  m.protection = BitString{filler(8, 0x4B), 0};
  if (with_extras) m.extraCerts = SequenceOf<Certificate>{sample_certificate()};
  return m;
}

// The alternative has to be named, since its type does not settle it: ir and kur both hold
// CertReqMessages, and ip and kup both hold a CertRepMessage. The choice also decides the tag that
// is encoded.
template <std::size_t I, class V>
PKIBody body(V v) {
  return alternative<I, PKIBody>(std::move(v));
}

// ---- Identity check

IdentifyData identify_data() {
  // 32 octets, the length of the SHA-256 digest named before them.
  const VID vid{alg(kSha256, std::nullopt), filler(32, 0x50)};
  // The name is written as UTF-8 octets, so it does not depend on the encoding of the source file.
  // One piece of user information holds the VID, the other only a NULL.
  return {Utf8String{"\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99"},
          SequenceOf<UserInfo>{{oids::kVid, any_of(vid)},
                               {oid_literal("1.2.410.200004.10.1.1.9"), any_of(Null{})}}};
}

}  // namespace

// Gives the samples with the PDU number each is registered under. The registry test wants the
// sampled numbers to equal the registered ones, so a type loses its cover there when its last
// sample goes. Where a number occurs more than once, the label tells which form failed.
std::vector<Sample> message_samples() {
  // Kept in a variable because it is used twice: as a sample of its own and inside
  // PKIArchiveOptions.
  const EnvelopedData enveloped = enveloped_data();
  // The identification number in HashContent and the fillers with seeds 0x52 and 0x54 are what
  // PrintingNeverShowsKeyMaterial looks for in the printed text. They have to change here and
  // there together, or that test searches for something no sample contains.
  return {
      // CRMF and CMP
      sample(p::kCertReqMessages, "CertReqMessages", cert_requests()),
      sample(p::kCertReqMsg, "CertReqMsg", signing_request()),
      sample(p::kCertRequest, "CertRequest",
             CertRequest{Integer::from_int64(0), full_template(), controls()}),
      sample(p::kControls, "Controls", controls()),
      sample(p::kPOPOSigningKeyInput, "POPOSigningKeyInput (sender)", popo_input()),
      sample(p::kPOPOSigningKeyInput, "POPOSigningKeyInput (MAC)",
             POPOSigningKeyInput{
                 alternative<POPOSigningKeyAuthInfo::kPublicKeyMac, POPOSigningKeyAuthInfo>(
                     PKMACValue{alg(kSha1), BitString{filler(20, 1), 0}}),
                 public_key()}),
      sample(p::kPBMParameter, "PBMParameter", pbm_parameter()),
      sample(p::kRegToken, "RegToken", RegToken{"registration token"}),
      sample(p::kAuthenticator, "Authenticator", Authenticator{"authenticator"}),
      sample(p::kPKIArchiveOptions, "PKIArchiveOptions (encrypted value)", archive_options()),
      sample(p::kPKIArchiveOptions, "PKIArchiveOptions (enveloped)",
             PKIArchiveOptions{
                 EncryptedKey{alternative<EncryptedKey::kEnvelopedData, EncryptedKey>(enveloped)}}),
      sample(p::kPKIArchiveOptions, "PKIArchiveOptions (key generation)",
             alternative<PKIArchiveOptions::kKeyGenParameters, PKIArchiveOptions>(
                 OctetString{1, 2, 3})),
      sample(
          p::kPKIArchiveOptions, "PKIArchiveOptions (archive)",
          alternative<PKIArchiveOptions::kArchiveRemGenPrivKey, PKIArchiveOptions>(Boolean(true))),
      sample(p::kOldCertId, "OldCertId", old_cert_id()),
      sample(p::kProtocolEncrKey, "ProtocolEncrKey", ProtocolEncrKey(public_key())),
      sample(p::kPKIMessage, "PKIMessage (ir)", message(body<PKIBody::kIr>(cert_requests()), true)),
      sample(p::kPKIMessage, "PKIMessage (ip)",
             message(body<PKIBody::kIp>(cert_response()), false)),
      sample(p::kPKIMessage, "PKIMessage (kup)",
             message(body<PKIBody::kKup>(cert_response()), true)),
      sample(p::kPKIMessage, "PKIMessage (krp)",
             message(body<PKIBody::kKrp>(key_recovery_response()), false)),
      sample(p::kPKIMessage, "PKIMessage (rr)",
             message(body<PKIBody::kRr>(revocation_request()), true)),
      sample(p::kPKIMessage, "PKIMessage (rp)",
             message(body<PKIBody::kRp>(revocation_response()), false)),
      sample(p::kPKIMessage, "PKIMessage (conf)", message(body<PKIBody::kConf>(Null{}), false)),
      sample(p::kPKIMessage, "PKIMessage (genp)",
             message(body<PKIBody::kGenp>(GenRepContent{
                         {oid_literal("1.3.6.1.5.5.7.4.1"), any_of(sample_certificate())}}),
                     false)),
      sample(p::kPKIMessage, "PKIMessage (error)",
             message(body<PKIBody::kError>(
                         ErrorMsgContent{status(2), Integer::from_int64(7), PKIFreeText{{"x"}}}),
                     false)),
      sample(p::kProtectedPart, "ProtectedPart",
             ProtectedPart{header(), body<PKIBody::kKur>(cert_requests())}),

      // CMS and PKCS #7
      sample(p::kContentInfo, "ContentInfo (signed data)",
             content_info(oids::kSignedData, any_of(signed_data()))),
      sample(p::kContentInfo, "ContentInfo (data absent)", ContentInfo{oids::kData, std::nullopt}),
      sample(p::kSignedDataCTL, "SignedDataCTL", signed_trust_list()),
      sample(p::kSignedData, "SignedData", signed_data()),
      sample(p::kSignedAttributes, "SignedAttributes", signed_attributes()),
      sample(p::kEnvelopedData, "EnvelopedData", enveloped),
      sample(
          p::kDigestedData, "DigestedData",
          DigestedData{
              Integer::from_int64(0), alg(kSha1), {oids::kData, std::nullopt}, filler(20, 0x24)}),
      sample(p::kEncryptedData, "EncryptedData", encrypted_safe()),
      sample(p::kAuthenticatedData, "AuthenticatedData", authenticated_data()),
      sample(p::kSignedAndEnvelopedData, "SignedAndEnvelopedData", signed_and_enveloped_data()),
      sample(p::kMessageDigest, "MessageDigest", MessageDigest(filler(32, 0x25))),
      sample(p::kCBCParameter, "CBCParameter", CBCParameter(filler(16, 0x26))),
      sample(p::kRC2CBCParameter, "RC2CBCParameter (IV only)",
             RC2CBCParameter{std::nullopt, filler(8, 0x27)}),
      sample(p::kRC2CBCParameter, "RC2CBCParameter",
             RC2CBCParameter{Integer::from_int64(160), filler(8, 0x28)}),
      sample(p::kCertificateTrustList, "CertificateTrustList", trust_list()),

      // OCSP
      sample(
          p::kOCSPRequest, "OCSPRequest (signed)",
          OCSPRequest{tbs_request(), OcspSignature{alg(kSha256Rsa), BitString{filler(128, 0x65), 0},
                                                   SequenceOf<Certificate>{sample_certificate()}}}),
      sample(p::kTBSRequest, "TBSRequest", tbs_request()),
      sample(p::kOCSPResponse, "OCSPResponse",
             OCSPResponse{Enumerated::from_int64(0),
                          ResponseBytes{oids::kOcspBasic, der_of(basic_response())}}),
      sample(p::kOCSPResponse, "OCSPResponse (unauthorized)",
             OCSPResponse{Enumerated::from_int64(6), std::nullopt}),
      sample(p::kBasicOCSPResponse, "BasicOCSPResponse", basic_response()),
      sample(p::kResponseData, "ResponseData", response_data()),
      sample(p::kResponseData, "ResponseData (by key)", response_by_key()),
      sample(p::kAcceptableResponses, "AcceptableResponses", AcceptableResponses{oids::kOcspBasic}),

      // PKCS #12
      sample(p::kPFX, "PFX", pfx()),
      sample(p::kAuthenticatedSafe, "AuthenticatedSafe", authenticated_safe()),
      sample(p::kSafeContents, "SafeContents", safe_contents()),
      sample(p::kCertBag, "CertBag", cert_bag()),
      sample(p::kLocalKeyId, "LocalKeyId-WITH-SYNTAX", LocalKeyId{0x01, 0x00, 0x00, 0x00}),
      sample(p::kX509CertificateOctetString, "X509Certificate-octetString",
             X509CertificateOctetString(der_of(sample_certificate()))),

      // Identity check
      sample(p::kVID, "VID", VID{alg(kSha256, std::nullopt), filler(32, 0x50)}),
      sample(p::kHashContent, "HashContent",
             HashContent{PrintableString{"8001011234567"}, BitString{filler(20, 0x52), 0}}),
      sample(p::kEncryptedVID, "EncryptedVID",
             EncryptedVID{Integer::from_int64(0), alg(kSha256, std::nullopt), alg(kRsa),
                          issuer_and_serial(), filler(128, 0x53)}),
      sample(p::kIdentifyData, "IdentifyData", identify_data()),
      sample(p::kRandomNum, "RandomNum", RandomNum(BitString{filler(20, 0x54), 0})),
  };
}

}  // namespace asn1_test
