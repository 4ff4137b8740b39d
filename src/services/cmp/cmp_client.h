// The CMP client (RFC 2510 over TCP): the key-policy exchange (genm/genp),
// initial issue (ir/ip), key recovery (krr/krp) and certificate or key
// update (kur/kup), each ended by a PKIConfirm, and the revocation or
// suspension of a certificate (rr/rp, which RFC 4210 does not confirm).
// The caller owns the three
// records below (zeroed first) and releases what they hold with
// T_CmpFreeContext. A run:
//
//   T_SetCaServerInfo -> T_CmpGetKeyPolicy -> T_CmpIssueCert (deferred
//   confirmation) -> T_SaveIssuedCertAndKeys -> T_CmpSendCertConf ->
//   T_CmpFreeContext
//
// and a revocation:
//
//   T_SetCaServerInfo -> T_LoadUserCertAndKeys (into request.revoke.current)
//   -> T_CmpGetKeyPolicy -> T_CmpRevokeCert -> T_CmpFreeContext
//
// Codes: 80000 no context; 80001 a missing argument or CA server
// information; 80002 encoding; 80003 a reply or CA certificate that does
// not decode; 80007 send; 80008 receive; 80009 header; 80010 body; 80011
// MAC protection; 80012 signature protection; 80013 unexpected reply
// body; 80014 MAC mismatch; 80015 proof of possession; 80016 reference
// number or authorisation code missing; 80017 key size or curve not
// allowed; 80018 / 80019 CA identification certificate missing /
// unreadable, also a CA certificate of the key policy that does not
// validate (chain to the trusted root, key encipherment). -1: the CA refused or a check of the reply failed (the
// result's status and message text say which).
#pragma once

#include <cstddef>
#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"

inline constexpr int T_CMP_KIND_ISSUE = 1;
inline constexpr int T_CMP_KIND_UPDATE = 2;
inline constexpr int T_CMP_KIND_REVOKE = 3;  // revocation or suspension (rr)
inline constexpr int T_CMP_KIND_RECOVERY = 5;

inline constexpr int T_CMP_UPDATE_KEY = 1;   // key update: new keys
inline constexpr int T_CMP_UPDATE_CERT = 2;  // certificate update: the same keys

inline constexpr int T_CMP_REVOKE_CERT = 1;  // revocation
inline constexpr int T_CMP_REVOKE_HOLD = 2;  // suspension (certificateHold)

inline constexpr int T_CMP_KEYS_GENERATE = 0;      // both pairs generated here
inline constexpr int T_CMP_KEYS_SUPPLIED = 1;      // both pairs from the caller
inline constexpr int T_CMP_KEYS_SIGN_SUPPLIED = 2;  // signing pair from the caller

inline constexpr int T_CMP_BACKUP_USER = 1;
inline constexpr int T_CMP_BACKUP_CA = 2;
inline constexpr int T_CMP_BACKUP_OTHER = 3;

inline constexpr std::size_t T_CMP_DN_SIZE = 200;
inline constexpr std::size_t T_CMP_TIME_SIZE = 30;
inline constexpr std::size_t T_CMP_TEXT_SIZE = 1024;
inline constexpr std::size_t T_CMP_CODE_SIZE = 30;
inline constexpr std::size_t T_CMP_KEY_GEN_SIZE = 21;  // 20 characters
inline constexpr std::size_t T_CMP_HISTORY_MAX = 100;
inline constexpr std::size_t T_CMP_REASON_SIZE = 32;

inline constexpr int T_ERR_CMP_ENCODE = 80002;
inline constexpr int T_ERR_CMP_DECODE = 80003;
inline constexpr int T_ERR_CMP_HEADER = 80009;
inline constexpr int T_ERR_CMP_BODY = 80010;
inline constexpr int T_ERR_CMP_MAC = 80011;
inline constexpr int T_ERR_CMP_SIGN = 80012;
inline constexpr int T_ERR_CMP_REPLY_BODY = 80013;
inline constexpr int T_ERR_CMP_MAC_MISMATCH = 80014;
inline constexpr int T_ERR_CMP_POP = 80015;
inline constexpr int T_ERR_CMP_NO_CODES = 80016;
inline constexpr int T_ERR_CMP_KEY_SIZE = 80017;
inline constexpr int T_ERR_CMP_NO_ID_CERT = 80018;
inline constexpr int T_ERR_CMP_ID_CERT = 80019;

// The current set of an update (T_LoadUserCertAndKeys).
struct T_CMP_USER_CERTS {
  uint16_t signSerialLength;
  char* signSerial;  // hex text of the signing certificate's serial
  uint16_t kmSerialLength;
  char* kmSerial;
  char subjectDn[T_CMP_DN_SIZE];
  char issuerDn[T_CMP_DN_SIZE];
  CSSM_DATA signKey;  // decrypted private keys (wiped when freed)
  CSSM_DATA signCert;
  CSSM_DATA kmKey;
  CSSM_DATA kmCert;
  CSSM_DATA vidRandom;  // kept with the signing key
};

struct T_CMP_AUTH_CODES {
  char referenceNumber[T_CMP_CODE_SIZE];  // sent as senderKID
  char authCode[T_CMP_CODE_SIZE];         // the secret of the password-based MAC
};

struct T_CMP_UPDATE_INFO {
  uint8_t mode;  // T_CMP_UPDATE_KEY or T_CMP_UPDATE_CERT
  T_CMP_USER_CERTS current;
};

// The certificate to revoke is the current set's signing certificate; the
// reason is a CRLReason name ("keyCompromise", "affiliationChanged",
// "cessationOfOperation", ...; "certificateHold" for a suspension) or
// empty (no reason given).
struct T_CMP_REVOKE_INFO {
  uint8_t mode;  // T_CMP_REVOKE_CERT or T_CMP_REVOKE_HOLD
  T_CMP_USER_CERTS current;
  char reason[T_CMP_REASON_SIZE];
};

struct T_CMP_REQUEST {
  uint16_t kind;
  union {
    T_CMP_AUTH_CODES codes;    // issue and recovery
    T_CMP_UPDATE_INFO update;  // update
    T_CMP_REVOKE_INFO revoke;  // revocation and suspension
  };
  uint8_t keySource;  // T_CMP_KEYS_*
  CSSM_DATA signPrivateKey;
  CSSM_DATA signPublicKey;
  CSSM_DATA kmPrivateKey;
  CSSM_DATA kmPublicKey;
  CSSM_DATA signParams;
  CSSM_DATA kmParams;
  uint8_t deferConfirmation;  // nonzero: the caller confirms with T_CmpSendCertConf
  CSSM_DATA vidRandom;        // R of the encrypted identification (20 bytes)
};

struct T_CMP_SESSION {
  int socket;  // the open connection; -1 once closed
  int signAlgorithm;
  int signKeySize;  // bits, or the curve id for codes 15 and 16
  int kmAlgorithm;
  int kmKeySize;
  int protectionAlgorithm;
  char backupChoice[10];  // "user" or "ca", the user's answer when the CA asks
  uint8_t kmBackupMode;   // T_CMP_BACKUP_*
  char kmKeyGen[T_CMP_KEY_GEN_SIZE];  // "user", "ca" or empty
  int passwdMinLength;
  int passwdMinDigits;
  int passwdMinAlpha;
  char userNotice[T_CMP_TEXT_SIZE];
  CSSM_DATA caEncCert;  // validated before anything is encrypted to it
  CSSM_DATA caIdCert;   // likewise
  int identificationKind;  // 1 once a key policy arrived
  char caText[T_CMP_TEXT_SIZE];
  int caErrorStatus;
};

struct T_CMP_KEY_HISTORY {
  int count;
  CSSM_DATA keys[T_CMP_HISTORY_MAX];
  CSSM_DATA certs[T_CMP_HISTORY_MAX];
};

struct T_CMP_RESULT {
  CSSM_DATA signPrivateKey;
  CSSM_DATA kmPrivateKey;
  CSSM_DATA signPublicKey;
  CSSM_DATA kmPublicKey;
  CSSM_DATA signParams;
  CSSM_DATA kmParams;
  CSSM_DATA signCert;  // DER (a WTLS CA: the directory URL text)
  CSSM_DATA kmCert;
  CSSM_DATA caCerts;    // DER SEQUENCE OF Certificate
  CSSM_DATA kmCertKey;  // the DES key that protected the key-management certificate
  char subjectDn[T_CMP_DN_SIZE];
  char issuerDn[T_CMP_DN_SIZE];
  char notBefore[T_CMP_TIME_SIZE];
  char notAfter[T_CMP_TIME_SIZE];
  CSSM_DATA senderNonce;  // the 128 bytes sent
  CSSM_DATA caNonce;      // the CA's senderNonce
  CSSM_DATA transactionId;  // of a revocation, which the CA's answer must carry
  T_CMP_KEY_HISTORY history;
  char message[T_CMP_TEXT_SIZE];  // Korean text for the user (code page 949)
  int status;                     // 0 success, 2 failure, or the CA's PKIStatus
};

// 80000 without the certificate-manager context; 80001 a missing host or a
// port below 1.
int T_SetCaServerInfo(T_CONTEXT* ctx, const char* host, int port, int hostOrder, int wtls,
                      int caVersion);

// Connects and runs genm/genp. The socket stays open in the session on
// success; on failure it is closed. -1 for an error reply (its text and
// status in the session).
int T_CmpGetKeyPolicy(T_CONTEXT* ctx, T_CMP_REQUEST* request, T_CMP_SESSION* session);

int T_CmpIssueCert(T_CONTEXT* ctx, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                   T_CMP_RESULT* result);
int T_CmpKeyRecovery(T_CONTEXT* ctx, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                     T_CMP_RESULT* result);
int T_CmpKeyUpdate(T_CONTEXT* ctx, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                   T_CMP_RESULT* result);

// Sends the revocation request (rr) for the current set's signing
// certificate on the connection of the key-policy exchange, signed with the
// set's signing key, and reads the answer (rp); the connection is closed
// in every case. 0 only when the CA answered that the certificate is
// revoked (or suspended): its answer was accepted (PKIStatus 0), signed by
// the CA's validated encryption certificate, and carries the request's
// nonce and transaction id. -1 when the CA refused or a check failed (the
// result's status and message text say which; a refusal keeps the CA's
// PKIStatus and text); else a code (80001, 80002, 80003, 80007, 80008,
// 80009, 80010, 80012, 80013, 50002, 60004).
int T_CmpRevokeCert(T_CONTEXT* ctx, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                    T_CMP_RESULT* result);

// Builds and sends the PKIConfirm and closes the connection in every case:
// 0; -1 not built (also for a null context); -2 not sent; 70000 without the
// certificate-manager context.
int T_CmpSendCertConf(T_CONTEXT* ctx, T_CMP_SESSION* session, T_CMP_REQUEST* request,
                      T_CMP_RESULT* result);

// Frees (wiping keys first) what the records hold; any may be null.
void T_CmpFreeContext(T_CONTEXT* ctx, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                      T_CMP_RESULT* result);
