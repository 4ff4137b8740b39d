// The pieces of the CMP client: the values agreed with the CA, the
// key-policy text, headers and protection, the certificate requests, the
// reply processing and the confirmation.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "env/asn1_world.h"
#include "foundation/asn1/cmp.h"
#include "services/cmp/cmp_client.h"
#include "storage/config/cm_context.h"

namespace tk::cmp {

// What the CA speaks, kept as it is on purpose.
inline constexpr int kPvno = 0;
// The salt of the password-based MAC: the CA uses the same ten characters.
inline constexpr std::string_view kPbmSalt = "TravoCmp10";
inline constexpr int kPbmIterations = 2;
// The IV text of the DES archive and key-management values (its first 8
// characters are the IV).
inline constexpr std::string_view kArchiveIvText = "4719305862714036";
inline constexpr std::string_view kBlankName = " ";  // sender and recipient rfc822Name
inline constexpr uint32_t kNonceLength = 128;
inline constexpr uint32_t kVidRandomLength = 20;
inline constexpr uint32_t kArchiveKeyLength = 8;
inline constexpr asn1::OidLiteral kItCaIdCert = asn1::oid_literal("1.2.410.200005.1.10.1");
inline constexpr std::size_t kPolicyTextMax = 1000;

using Bytes = std::vector<uint8_t>;

inline std::span<const uint8_t> view(const CSSM_DATA& d) {
  return d.Data != nullptr ? std::span<const uint8_t>(d.Data, d.Length)
                           : std::span<const uint8_t>();
}
inline CSSM_DATA borrow(std::span<const uint8_t> b) {
  return CSSM_DATA{static_cast<uint32_t>(b.size()), const_cast<uint8_t*>(b.data())};
}
inline bool empty(const CSSM_DATA& d) { return d.Data == nullptr || d.Length == 0; }

// A new toolkit block holding the bytes (replacing and freeing what *dst held).
bool set_block(T_CONTEXT* ctx, CSSM_DATA* dst, std::span<const uint8_t> bytes);
// Frees a block, wiping it first.
void wipe_block(T_CONTEXT* ctx, CSSM_DATA* d);
// Copies text into a fixed field, cut to fit, always terminated.
void copy_text(char* dst, std::size_t size, std::string_view text);
template <std::size_t N>
void copy_text(char (&dst)[N], std::string_view text) {
  copy_text(dst, N, text);
}
// The first string of a free text, as code page 949 (the CA writes UTF-8).
std::string first_text(const std::optional<asn1::PKIFreeText>& text);

// Update and revocation are signed with the current set's key and name the
// user by the set's DN; issue and recovery carry the two codes.
bool signed_request(const T_CMP_REQUEST& request);
// The current set of an update or a revocation.
const T_CMP_USER_CERTS& current_set(const T_CMP_REQUEST& request);

// ---- The key policy.
// T_PK_ALGORITHM code of a policy name; 2 for an absent or unknown one.
int policy_algorithm(std::string_view name);
// Parses the '$'-separated policy text into the session.
void parse_key_policy(std::string_view text, T_CMP_SESSION* session);

// The CA certificates of the key policy are checked before anything is
// encrypted to them: path validation to the trusted root by default.
using CaCertCheck = int (*)(T_CONTEXT* ctx, const CSSM_DATA* cert);
void set_ca_cert_check(CaCertCheck check);  // null restores the default
int check_ca_cert(T_CONTEXT* ctx, const CSSM_DATA* cert);

// ---- Messages.
// DER of a message, 80002 when it does not encode.
int encode_message(const asn1::PKIMessage& msg, Bytes* der);
// Sends a message on the session's socket and (when reply is given)
// receives the answer: 80007, 80008.
int exchange(T_CONTEXT* ctx, T_CMP_SESSION* session, const Bytes& der, Bytes* reply);
void close_session(T_CONTEXT* ctx, T_CMP_SESSION* session);
// Signature protection with the current signing key (update and its
// confirmation): the key class from the session's signing algorithm.
int sign_protection(T_CONTEXT* ctx, const T_CMP_SESSION& session, int keyAlg, int curve,
                    const CSSM_DATA& privateKey, const CSSM_DATA& params, asn1::PKIMessage* msg);
// A certificate's key class (7 RSA, 9 KCDSA, 12 EC), curve and key.
struct CertKey {
  int keyClass = 0;
  int curve = 0;
  Bytes publicKey;
  Bytes params;
};
int cert_key(T_CONTEXT* ctx, const CSSM_DATA& cert, CertKey* out);
// The same for a certificate that, with a WTLS CA, may be a WTLS
// certificate: an X.509 certificate is read as such; otherwise (WTLS CA
// only) the WTLS key: RSA from modulus and exponent, or the EC point on the
// certificate's curve (5 when it names none), without parameters.
int user_cert_key(T_CONTEXT* ctx, const CSSM_DATA& cert, bool wtlsCa, CertKey* out);
// The signing code of an update's protection for a key class.
int protection_sig_alg(T_CONTEXT* ctx, int keyClass, int curve, int protectionAlg, int* sigAlg);
// The key class of a T_PK_ALGORITHM code: 9 KCDSA, 12 EC, else 7 RSA.
int key_class_of(int pkAlg);

// DES under the archive IV (mode OFB), both ways.
int des_encrypt(T_CONTEXT* ctx, std::span<const uint8_t> key, std::span<const uint8_t> in,
                Bytes* out);
int des_decrypt(T_CONTEXT* ctx, std::span<const uint8_t> key, std::span<const uint8_t> in,
                CSSM_DATA* out);
// Public-key encryption to a certificate's key (EC on the curve for EC
// keys, else RSA block type 2) and its inverse.
int encrypt_to(T_CONTEXT* ctx, bool ec, int curve, std::span<const uint8_t> publicKey,
               std::span<const uint8_t> in, Bytes* out);
int decrypt_with(T_CONTEXT* ctx, bool ec, int curve, const CSSM_DATA& privateKey,
                 std::span<const uint8_t> in, CSSM_DATA* out);

int process_reply(T_CONTEXT* ctx, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                  const CSSM_DATA* reply, T_CMP_RESULT* result, std::size_t bodyKind);

// ---- The checks a reply shares. Each answers 0, or -1 with the text for
// the user and the status in the result.
// A failed check: the text, the status (2 unless given) and -1.
int refuse(T_CMP_RESULT* result, std::string_view text, int status = 2);
// The CA's signature by its (validated) encryption certificate; a reply
// without protection is refused: nothing else vouches for it.
int check_ca_signature(T_CONTEXT* ctx, const T_CMP_SESSION& session, const asn1::PKIMessage& msg,
                       T_CMP_RESULT* result);
// recipNonce must be the nonce sent; the CA's senderNonce is kept.
int check_nonce(T_CONTEXT* ctx, const asn1::PKIHeader& header, T_CMP_RESULT* result);

}  // namespace tk::cmp

// ---- The named pieces.
// Headers: the genm form (no time, no nonce; senderKID the reference number
// or, for an update, the signing serial text), the request form (ir, krr,
// kur: time and a fresh 128-byte nonce kept in the result) and the conf form.
int TI_CmpMakeGenmHeader(T_CERTMGR_CONTEXT* cm, const T_CMP_REQUEST* request,
                         asn1::PKIHeader* header);
int TI_CmpMakeHeader(T_CERTMGR_CONTEXT* cm, const T_CMP_REQUEST* request, T_CMP_RESULT* result,
                     asn1::PKIHeader* header);
int TI_CmpMakeConfHeader(T_CERTMGR_CONTEXT* cm, const T_CMP_REQUEST* request,
                         const T_CMP_RESULT* result, asn1::PKIHeader* header);

// The password-based MAC over ProtectedPart: 0; 80011 (10001 for an
// encoding failure when verifying); 80014 a mismatch.
int TI_CmpMakePbmProtection(T_CERTMGR_CONTEXT* cm, std::string_view secret,
                            asn1::PKIMessage* msg);
int TI_CmpVerifyPbmProtection(T_CERTMGR_CONTEXT* cm, std::string_view secret,
                              const asn1::PKIMessage& msg);

int TI_CmpMakeKeyAlgId(T_CERTMGR_CONTEXT* cm, T_ASN1_WORLD* world, const T_CMP_SESSION* session,
                       const CSSM_DATA* params, asn1::AlgorithmIdentifier* out, int kmKey);
int TI_CmpMakeCertReqMsg(T_CERTMGR_CONTEXT* cm, const CSSM_DATA* signPrivateKey,
                         const CSSM_DATA* signPublicKey, const CSSM_DATA* signParams,
                         const CSSM_DATA* kmPrivateKey, const CSSM_DATA* kmPublicKey,
                         const CSSM_DATA* kmParams, const T_CMP_REQUEST* request,
                         const T_CMP_SESSION* session, asn1::PKIBody* body);
int TI_CmpMakeKmCertReqMsg(T_CERTMGR_CONTEXT* cm, const CSSM_DATA* signPublicKey,
                           const CSSM_DATA* kmPrivateKey, const CSSM_DATA* kmPublicKey,
                           const CSSM_DATA* kmParams, const T_CMP_SESSION* session,
                           const T_CMP_REQUEST* request, asn1::CertReqMessages* requests);
int TI_CmpAddEncryptedVid(T_CERTMGR_CONTEXT* cm, T_CMP_REQUEST* request,
                          const T_CMP_SESSION* session, asn1::PKIBody* body);

// Reply processing: 0; -1 refused or a failed check (text and status in
// the result); a code.
int TI_CmpProcessIp(T_CERTMGR_CONTEXT* cm, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                    const CSSM_DATA* reply, T_CMP_RESULT* result);
int TI_CmpProcessKrp(T_CERTMGR_CONTEXT* cm, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                     const CSSM_DATA* reply, T_CMP_RESULT* result);
int TI_CmpProcessKup(T_CERTMGR_CONTEXT* cm, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                     const CSSM_DATA* reply, T_CMP_RESULT* result);

// The DER PKIConfirm (a new block in *out).
int TI_CmpMakeConf(T_CERTMGR_CONTEXT* cm, const T_CMP_REQUEST* request,
                   const T_CMP_SESSION* session, const T_CMP_RESULT* result, CSSM_DATA* out);
