// One fuzz input through a reader of outside data: files (media, the
// install folder, the toolkit folder), peers' answers and directory values.
// Each checks more than
// "no crash" where the reader has a writer or a second view of the same
// data: what it reads must survive the writer and read back the same. A
// broken invariant aborts. Each entry is a libFuzzer target of its own and
// has a kept corpus (tests/data/fuzz/<name>) that the tests replay.
#pragma once

#include <cstddef>
#include <cstdint>

namespace file_fuzz {

// "AxMOVRA.ini": the configuration record, which the INI writer and the
// reader bring to a fixed point, and the list sections.
void axmovra_ini_one(const uint8_t* data, std::size_t size);
// "Setup.ini": the profile reader's views agree, and the installer's
// tables load from it.
void setup_ini_one(const uint8_t* data, std::size_t size);
// "OCSP.conf": reading it twice gives the same settings.
void ocsp_conf_one(const uint8_t* data, std::size_t size);
// PEM armour: what decodes re-armours and decodes to the same bytes.
void pem_one(const uint8_t* data, std::size_t size);
// Key files (DER EncryptedPrivateKeyInfo) of every protection scheme,
// opened with kKeyFilePassword: what opens is written and opens again.
inline constexpr char kKeyFilePassword[] = "Fuzz#Key01";
void key_file_one(const uint8_t* data, std::size_t size);
// PKCS#12 files through T_ReadPkcs12 and T_ParsePkcs12, opened with
// kPkcs12Password: the readers agree, and what reads is written and reads
// back the same.
inline constexpr char kPkcs12Password[] = "Npki#P12";
void pkcs12_file_one(const uint8_t* data, std::size_t size);
// Signed trust lists: a list that verifies is one the codec reads.
void trust_list_one(const uint8_t* data, std::size_t size);

// Token objects read back (TI_GetPkcs11Value) from a stand-in module
// that answers from the input: two value lengths (4 bytes each, big-endian)
// and the value. The value comes out exactly when both lengths agree.
void token_value_one(const uint8_t* data, std::size_t size);

// Smart-card records read by direct card access from a card that answers
// from the input: the file's SFI, the reader's capacity and the records.
// The data is the file the records lay out, agrees with the first
// record's length, and writes to a card and reads back the same.
void card_records_one(const uint8_t* data, std::size_t size);

// Directory values of one attribute, each ended by kValueEnd: the
// placeholder is recognised exactly, a certificate reads the same as DER
// and as Base64 text, a CRL handed out is current.
inline constexpr char kValueEnd[] = "\n;;\n";
void ldap_values_one(const uint8_t* data, std::size_t size);

// The page's text arguments through the control's operations: a 4-byte
// error code (big-endian) and a text. The policy filter stores the text,
// every error code has a text that fits, and the Base64 workers round-trip.
void control_text_one(const uint8_t* data, std::size_t size);

// The page's DN and hex texts (up to the first zero): a DN text's Name
// survives DER, formats into a DN field and reads again; the dialogs'
// reversal stays inside its field; hex texts read the same from the hex of
// their bytes; a certificate given as hex becomes the one recipient.
void page_texts_one(const uint8_t* data, std::size_t size);

// Peers' answers on a loopback connection (at most kPeerInputCap bytes,
// which the system takes without a reader): an OCSP response over HTTP or
// the TCP framing, a CMP message over the TCP framing of RFC 2510 in both
// length orders, the answer of an RFC 868 time server. The readers give
// exactly what the framing says.
inline constexpr std::size_t kPeerInputCap = 60000;
void ocsp_http_one(const uint8_t* data, std::size_t size);
void ocsp_tcp_one(const uint8_t* data, std::size_t size);
void cmp_tcp_one(const uint8_t* data, std::size_t size);
void rfc868_one(const uint8_t* data, std::size_t size);
// A web server's answer to a GET (status line, header, body by length,
// chunked or up to the close): the status and body read come from the
// answer, and sent again with a length they read back the same.
void http_answer_one(const uint8_t* data, std::size_t size);
// The key-exchange server's answer text: the cipher and certificate taken
// are whole values of it and parse the same from an answer of their own.
void kex_answer_one(const uint8_t* data, std::size_t size);

// Aborts when condition is false.
void require(bool condition);

}  // namespace file_fuzz
