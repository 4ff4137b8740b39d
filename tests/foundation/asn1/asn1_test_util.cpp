/*
 * Gives the ASN.1 tests their input and a way to decode it. A file is read whole, split into PEM
 * blocks whose Base64 body becomes DER, or passed on as one binary item, and Decoded then turns
 * such bytes into a value through the registry entry of a PDU number. Unreadable files, bad Base64
 * and unknown PDU numbers throw, while a failed decoding is kept in the object for the test to
 * examine.
 */
#include "asn1_test_util.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "env/alloc.h"
#include "foundation/text/base64.h"
#include "support/test_paths.h"

namespace asn1_test {

Bytes read_file(const std::string& native_path) {
  std::ifstream in(native_path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + native_path);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes from_base64(const std::string& text) {
  std::string compact;
  for (char c : text)
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') compact += c;
  CSSM_DATA out{};
  if (T_Base64Decode(nullptr, compact.c_str(), &out) != 0) throw std::runtime_error("Base64");
  Bytes b(out.Data, out.Data + out.Length);
  // The decoder allocated this buffer, so it goes back through T_Free once its bytes are copied.
  T_Free(nullptr, out.Data);
  return b;
}

std::string pyca_x509_root() {
#ifdef TK_PYCA_VECTORS
  return tk_test::native_path(TK_PYCA_VECTORS "/x509/");
#else
  return {};
#endif
}

std::vector<PemItem> pem_items(const Bytes& file) {
  const std::string text(file.begin(), file.end());
  std::vector<PemItem> items;
  const std::string begin = "-----BEGIN ";
  for (std::size_t pos = 0; (pos = text.find(begin, pos)) != std::string::npos;) {
    const std::size_t kind_end = text.find("-----", pos + begin.size());
    const std::string kind = text.substr(pos + begin.size(), kind_end - pos - begin.size());
    const std::string end = "-----END " + kind + "-----";
    const std::size_t body_end = text.find(end, kind_end);
    // Checked before either position is used for the body; a block without its END line stops the
    // scan and keeps the items found so far.
    if (kind_end == std::string::npos || body_end == std::string::npos) break;
    items.push_back({kind, from_base64(text.substr(kind_end + 5, body_end - kind_end - 5))});
    pos = body_end + end.size();
  }
  if (items.empty()) items.push_back({"DER", file});
  return items;
}

std::string fnv(std::span<const uint8_t> bytes) {
  uint64_t h = 0xCBF29CE484222325u;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3u;
  char buf[17];
  // Sixteen digits with leading zeros plus the terminator fill the 17 characters.
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

Decoded::Decoded(int pdu, std::span<const uint8_t> der) : entry_(asn1::find_pdu(pdu)) {
  if (entry_ == nullptr) throw std::invalid_argument("no PDU " + std::to_string(pdu));
  value_ = entry_->ops->decode(der, entry_->name, diag_);
}

Decoded::~Decoded() {
  // value_ is untyped, so only the entry that decoded it can destroy it.
  if (value_ != nullptr) entry_->ops->destroy(value_);
}

bool Decoded::encode(Bytes& out, bool der_rules) const {
  std::string diag;
  return value_ != nullptr && entry_->ops->encode(value_, der_rules, entry_->name, out, diag);
}

}  // namespace asn1_test
