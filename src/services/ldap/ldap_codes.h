// Result codes of the directory client (the 50000 family).
#pragma once

inline constexpr int T_ERR_CRL_DECODE = 50026;      // a value or CRL is no CRL; encoding failed
inline constexpr int T_ERR_CRL_EXPIRED = 50027;     // the CRL is out of date
inline constexpr int T_ERR_CA_CRL_EXPIRED = 50028;  // the same while a CA certificate is checked
inline constexpr int T_ERR_DIR_NO_SERVER_INFO = 50031;  // no host, port or DN for a CRL search
inline constexpr int T_ERR_DIR_CONNECT = 50032;         // no connection, bind or option refused
inline constexpr int T_ERR_DIR_NO_ENTRY = 50033;        // user or WTLS certificate entry not found
inline constexpr int T_ERR_DIR_NO_CA_ENTRY = 50034;     // CA certificate entry not found
inline constexpr int T_ERR_DIR_NO_CERT = 50035;         // the entry holds no user certificate
inline constexpr int T_ERR_DIR_NO_CA_CERT = 50036;      // the entry holds no CA certificate
inline constexpr int T_ERR_DIR_BAD_CERT = 50037;  // suspended, undecodable, expired, not matching
inline constexpr int T_ERR_DIR_BAD_CA_CERT = 50038;  // the same for a CA certificate
inline constexpr int T_ERR_DIR_KEY_USAGE = 50039;    // the key usage does not fit
inline constexpr int T_ERR_DIR_NO_CTL = 50042;       // no usable trust list
inline constexpr int T_ERR_DIR_NO_CTL_ATTR = 50043;  // the entry has no trust-list attribute
inline constexpr int T_ERR_DIR_CRL_SEARCH = 50055;   // the CRL search failed
inline constexpr int T_ERR_DIR_ARL_SEARCH = 50056;
inline constexpr int T_ERR_DIR_NO_GOOD_CRL = 50057;  // no current or matching CRL
inline constexpr int T_ERR_DIR_NO_GOOD_ARL = 50058;
inline constexpr int T_ERR_DIR_NO_CRL = 50059;  // entry or attribute missing
inline constexpr int T_ERR_DIR_NO_ARL = 50060;
inline constexpr int T_ERR_DIR_BAD_DN =
    50063;  // the DN does not begin with cn or ou, or does not parse
inline constexpr int T_ERR_CTL_NO_SIGNER =
    60015;  // the trust list's signer is not among its certificates
inline constexpr int T_ERR_DIR_CERT_ENCODE = 50003;  // the certificate could not be DER-encoded
inline constexpr int T_ERR_DIR_TOO_LARGE = 50112;    // an answer past the search's size limit
