// One fuzz input through the readers of files that come from outside
// (media, the install folder, the toolkit folder). Each checks more than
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

// Aborts when condition is false.
void require(bool condition);

}  // namespace file_fuzz
