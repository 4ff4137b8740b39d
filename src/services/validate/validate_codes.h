// The result codes of path validation (the 50xxx family; the directory's
// own are in services/ldap/ldap_codes.h).
#pragma once

inline constexpr int T_ERR_VAL_NOT_VALID_NOW = 50007;      // outside the validity period
inline constexpr int T_ERR_VAL_CERT_SIGNATURE = 50008;     // no issuer, or its key does not verify
inline constexpr int T_ERR_VAL_CRL_SIGNATURE = 50009;      // no verifying CRL where one is required
inline constexpr int T_ERR_VAL_REVOKED = 50010;            // revoked, no or unknown reason
inline constexpr int T_ERR_VAL_NAME_CHAIN = 50011;         // issuer name or key identifier chain
inline constexpr int T_ERR_VAL_NO_POLICIES = 50012;        // certificatePolicies missing
inline constexpr int T_ERR_VAL_INITIAL_POLICY = 50013;     // policies miss the initial set
inline constexpr int T_ERR_VAL_ACCEPTABLE_POLICY = 50014;  // policies miss the acceptable set
inline constexpr int T_ERR_VAL_NOT_CA = 50016;             // basicConstraints without cA
inline constexpr int T_ERR_VAL_PATH_LENGTH = 50017;        // maximum path length exceeded
inline constexpr int T_ERR_VAL_EKU_KEY_USAGE = 50018;      // extKeyUsage against keyUsage
inline constexpr int T_ERR_VAL_ACCEPTABLE_INITIAL = 50019;  // acceptable set against initial set
inline constexpr int T_ERR_VAL_NAMES = 50020;               // names outside the name constraints
inline constexpr int T_ERR_VAL_NAME_CONSTRAINTS = 50022;    // nameConstraints unusable
inline constexpr int T_ERR_VAL_KEY_USAGE = 50023;           // key usage does not allow the use
inline constexpr int T_ERR_VAL_NO_CHAIN = 50025;            // no chain or no certificate in node 0
inline constexpr int T_ERR_VAL_CTL_FORMAT = 50040;          // trust list unusable
inline constexpr int T_ERR_VAL_CTL_DATES = 50041;           // trust list outside its dates
inline constexpr int T_ERR_VAL_NO_INITIAL_POLICY = 50045;   // no initial policy given
inline constexpr int T_ERR_VAL_NO_PATH_ISSUER = 50047;      // fewer than two nodes for the CA path
inline constexpr int T_ERR_VAL_NOT_TRUSTED = 50049;       // the path does not end at a trusted root
inline constexpr int T_ERR_VAL_NO_TRUSTED_ROOT = 50088;   // public-CA mode without trusted root
inline constexpr int T_ERR_VAL_BAD_TRUSTED_ROOT = 50089;  // the trusted root does not decode
inline constexpr int T_ERR_VAL_CHAIN_TOO_LONG = 50049;    // chain building reached its node bound
inline constexpr int T_ERR_VAL_CRITICAL_EXTENSION = 50050;  // a critical extension not understood
