/*
 * Reads folders of message files into lists of DER values, each with the PDU number to decode it
 * as. That number comes from the file name in one collection and from the folder, and sometimes
 * the name, in the other. Mail files give up their signature part alone, while other files may
 * hold several blocks and so give several entries under one name. Each list is built on the first
 * call and then kept, so the references returned stay good.
 */
#include "real_messages.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "foundation/asn1/pdu_numbers.h"
#include "support/test_paths.h"

namespace asn1_test {

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  // Directory order is unspecified, so sorting keeps the messages in the same order on every run.
  std::sort(files.begin(), files.end());
  return files;
}

// The Base64 body of the smime.p7s part of a multipart/signed message.
Bytes smime_signature(const Bytes& file) {
  const std::string text(file.begin(), file.end());
  const std::size_t part = text.find("filename=\"smime.p7s\"");
  // A search that fails passes npos on to the next, so the single check below covers all three.
  const std::size_t body = part == std::string::npos ? part : text.find("\n\n", part);
  const std::size_t end = body == std::string::npos ? body : text.find("\n--", body + 2);
  if (end == std::string::npos) throw std::runtime_error("no smime.p7s part");
  // The 2 skips the blank line's two newlines; the body ends before the newline that starts the
  // boundary.
  return from_base64(text.substr(body + 2, end - body - 2));
}

std::string pyca_root() {
#ifdef TK_PYCA_VECTORS
  return TK_PYCA_VECTORS;
#else
  return {};
#endif
}

std::vector<RealMessage> read_openssl_messages() {
  std::vector<RealMessage> out;
  for (const fs::path& f : files_in(tk_test::data_path("asn1/messages"))) {
    const std::string name = f.filename().string();
    // The PDU number is what stands before the first dash: "12-a.der" gives 12. A name that does
    // not start with a number throws.
    out.push_back({name, std::stoi(name.substr(0, name.find('-'))), read_file(f.string())});
  }
  return out;
}

std::vector<RealMessage> read_pyca_messages() {
  const std::string root = pyca_root();
  if (root.empty()) return {};
  std::vector<RealMessage> out;
  const auto add_folder = [&](const std::string& folder, auto pdu_of) {
    for (const fs::path& f : files_in(tk_test::native_path(root + "/" + folder))) {
      const std::string name = folder + "/" + f.filename().string();
      const int pdu = pdu_of(f.filename().string());
      // Zero means the folder's rule does not want this file.
      if (pdu == 0) continue;
      const Bytes file = read_file(f.string());
      if (f.extension() == ".eml") {
        out.push_back({name, pdu, smime_signature(file)});
      } else {
        for (const PemItem& item : pem_items(file)) out.push_back({name, pdu, item.der});
      }
    }
  };
  add_folder("pkcs12", [](const std::string&) { return asn1::pdu::kPFX; });
  add_folder("pkcs7", [](const std::string&) { return asn1::pdu::kContentInfo; });
  add_folder("x509/ocsp", [](const std::string& n) {
    return n.find("req") != std::string::npos ? asn1::pdu::kOCSPRequest : asn1::pdu::kOCSPResponse;
  });
  add_folder("x509/PKITS_data/smime", [](const std::string& n) {
    return n.ends_with(".eml") ? asn1::pdu::kContentInfo : 0;
  });
  return out;
}

}  // namespace

const std::vector<RealMessage>& openssl_messages() {
  static const std::vector<RealMessage> messages = read_openssl_messages();
  return messages;
}

const std::vector<RealMessage>& pyca_messages() {
  static const std::vector<RealMessage> messages = read_pyca_messages();
  return messages;
}

}  // namespace asn1_test
