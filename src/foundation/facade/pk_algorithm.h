// T_PK_ALGORITHM, the toolkit's signature and key-generation codes, as the
// algorithm identification produces them from certificates. The
// elliptic-curve codes take the curve (EC_CURVE_ID) as a separate argument.
#pragma once

enum T_PK_ALGORITHM : int {
  T_PK_RSA_MD2 = 0,
  T_PK_RSA_MD5 = 1,
  T_PK_RSA_SHA1 = 2,
  T_PK_NONE = 3,  // no signature algorithm: refused with 60004
  T_PK_KCDSA_SHA1 = 4,
  T_PK_KCDSA_HAS160 = 5,
  T_PK_RSA_HAS160 = 6,
  T_PK_RSA_SHA256 = 8,
  T_PK_RSA_SHA384 = 9,  // the OCSP signer and the CMP family read 9 as KCDSA with SHA-1
  T_PK_RSA_SHA512 = 10,
  T_PK_KCDSA_SHA256 = 11,
  T_PK_ECDSA_SHA1 = 15,
  T_PK_ECKCDSA_HAS160 = 16,
};

inline bool TI_IsKcdsaCode(int pkAlg) {
  return pkAlg == T_PK_KCDSA_SHA1 || pkAlg == T_PK_KCDSA_HAS160 || pkAlg == T_PK_KCDSA_SHA256;
}

inline bool TI_IsEcCode(int pkAlg) {
  return pkAlg == T_PK_ECDSA_SHA1 || pkAlg == T_PK_ECKCDSA_HAS160;
}
