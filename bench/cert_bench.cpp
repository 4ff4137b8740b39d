// Certificate decoding, DN texts and the printable record over every
// certificate of python3-cryptography-vectors' x509 folder: DER files taken
// whole, PEM files block by block. Decoding runs next to d2i_X509 on the
// same bytes, over the certificates both accept; each row's time is one
// pass over the whole set. The decoded structure's memory is reported as a
// multiple of its input, worst case over the set.
#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "compare.h"
#include "documents.h"
#include "env/alloc.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/x509_certificate.h"
#include "foundation/x509/cert_text.h"
#include "foundation/x509/dn_text.h"

namespace tk_bench {
namespace {

// d2i_X509 moves p past what it parsed, so p at the end of the buffer means the certificate filled
// it. A file with bytes after the certificate therefore does not count as accepted.
bool openssl_takes_whole(const Bytes& der) {
  const unsigned char* p = der.data();
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  const bool whole = x != nullptr && p == der.data() + der.size();
  X509_free(x);
  return whole;
}

bool ours_takes(const Bytes& der) {
  return asn1::decode<asn1::Certificate>(der, nullptr) != nullptr;
}

// The DER of every CERTIFICATE block of a PEM file.
std::vector<Bytes> pem_certificates(const Bytes& file) {
  // Blocks of other types, such as requests or CRLs, are read and dropped. The result is empty for
  // a DER file, and load_set relies on that to tell the two kinds of file apart.
  std::vector<Bytes> out;
  BIO* bio = BIO_new_mem_buf(file.data(), static_cast<int>(file.size()));
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long length = 0;
  while (PEM_read_bio(bio, &name, &header, &data, &length) == 1) {
    if (std::string(name) == "CERTIFICATE") out.emplace_back(data, data + length);
    // PEM_read_bio allocates these three anew for each block and leaves them to the caller, so
    // they are freed for skipped blocks as well.
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
  // The loop ends when PEM_read_bio finds no further block, and OpenSSL queues an error for that.
  // Clearing it keeps the normal end of a file from showing up as the failure of some later call.
  ERR_clear_error();
  BIO_free(bio);
  return out;
}

// The certificates that both decoders accept, with counts of those that one side alone accepts.
// Timing runs over the shared ones, so neither side is timed on input it rejects; a candidate that
// both reject is not counted anywhere.
struct CertSet {
  std::vector<Bytes> both;  // accepted by both decoders
  std::size_t bytes = 0;
  int opensslOnly = 0;
  int oursOnly = 0;
};

// Builds the set from the vectors folder when TK_PYCA_VECTORS is defined at build time. Without it
// the set stays empty, and the benchmarks here skip themselves with a message.
CertSet load_set() {
  CertSet set;
#ifdef TK_PYCA_VECTORS
  std::vector<std::filesystem::path> files;
  for (const auto& e :
       std::filesystem::recursive_directory_iterator(std::string(TK_PYCA_VECTORS) + "/x509"))
    if (e.is_regular_file()) files.push_back(e.path());
  // Directory iteration has no defined order; sorting gives the same sequence of certificates on
  // every run over the same files.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Bytes> candidates = pem_certificates(file);
    // With no CERTIFICATE block the whole file is tried as DER. A PEM file of another kind also
    // lands here, and is dropped when both decoders refuse it.
    if (candidates.empty()) candidates.push_back(file);
    for (Bytes& der : candidates) {
      const bool theirs = openssl_takes_whole(der);
      const bool ours = ours_takes(der);
      if (theirs && ours) {
        // The size has to be added before the move, which takes the buffer out of der.
        set.bytes += der.size();
        set.both.push_back(std::move(der));
      } else if (theirs) {
        ++set.opensslOnly;
      } else if (ours) {
        ++set.oursOnly;
      }
    }
  }
#endif
  return set;
}

// Loads on first use, from inside a benchmark body, so registering the benchmarks reads no files.
// Later calls get the same object, and printable_record keeps pointers into it.
const CertSet& cert_set() {
  static const CertSet set = load_set();
  return set;
}

// What decoded certificates hold in memory against their size: over the
// whole list, and the worst one.
struct Held {
  std::size_t bytes = 0;
  long long total = 0;
  double worst = 0;
  std::size_t worstSize = 0;
};

// Decodes one certificate at a time and reads what it holds while it is still alive. With 600
// bytes held for a 250-byte certificate and 2000 for a 1000-byte one, the worst ratio is 2.4 at
// size 250, and over_all gives 2600 / 1250 = 2.08.
Held held_by(const std::vector<Bytes>& ders) {
  Held h;
  for (const Bytes& der : ders) {
    // A new scope for each certificate starts the balance at zero. It has to open before the
    // decode, or the structure's own blocks would be missed.
    AllocationScope scope;
    auto cert = asn1::decode<asn1::Certificate>(der, nullptr);
    // A certificate that does not decode adds to neither sum, so the ratios cover decoded ones
    // alone.
    if (cert == nullptr) continue;
    const long long held = scope.live();
    h.bytes += der.size();
    h.total += held;
    const double ratio = static_cast<double>(held) / static_cast<double>(der.size());
    if (ratio > h.worst) {
      h.worst = ratio;
      h.worstSize = der.size();
    }
  }
  return h;
}

// An empty list has zero bytes; dividing by 1 instead gives 0.00 rather than a NaN in the report.
double over_all(const Held& h) {
  return static_cast<double>(h.total) / static_cast<double>(h.bytes ? h.bytes : 1);
}

// The certificates of the many-names chains (thousands of names and name
// constraints), from tests/vectors.
std::vector<Bytes> many_names_certificates() {
  std::vector<Bytes> out;
  const auto folder =
      std::filesystem::path(TK_BENCH_DATA_DIR) / ".." / "vectors" / "x509-many-names";
  // With an error code passed in, a folder that cannot be opened gives an empty iteration instead
  // of an exception, and the report then shows zero certificates.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::ifstream in(e.path(), std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (Bytes& der : pem_certificates(file)) out.push_back(std::move(der));
  }
  return out;
}

// Called from a benchmark body, which the library may run several times while it looks for an
// iteration count. The fixed key lets note replace the earlier text, so the report appears once.
void report_memory(const CertSet& set) {
  const Held h = held_by(set.both);
  const std::vector<Bytes> many = many_names_certificates();
  const Held m = held_by(many);
  char text[600];
  std::snprintf(text, sizeof text,
                "Certificate set: %zu certificates, %zu bytes, decoded by both (OpenSSL alone took "
                "%d, ours alone %d). Decoded memory: %.2f times the input over the set, worst "
                "%.2f times (a %zu-byte certificate); goal at most 3. The many-names chains "
                "(%zu certificates, %zu bytes): %.2f times over them, worst %.2f times (a "
                "%zu-byte certificate).",
                set.both.size(), set.bytes, set.opensslOnly, set.oursOnly, over_all(h), h.worst,
                h.worstSize, many.size(), m.bytes, over_all(m), m.worst, m.worstSize);
  note("certificate memory", text);
}

void decoding() {
  auto ours = [](benchmark::State& state) {
    const CertSet& set = cert_set();
    if (set.both.empty()) {
      state.SkipWithError("no certificate set (python3-cryptography-vectors)");
      return;
    }
    // Stands before the timed loop, so the extra decoding it does is not part of the row's time.
    report_memory(set);
    for (auto _ : state) {
      for (const Bytes& der : set.both) {
        auto cert = asn1::decode<asn1::Certificate>(der, nullptr);
        keep(cert.get());
      }
    }
  };
  auto theirs = [](benchmark::State& state) {
    const CertSet& set = cert_set();
    for (auto _ : state) {
      for (const Bytes& der : set.both) {
        const unsigned char* p = der.data();
        X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
        keep(x);
        X509_free(x);
      }
    }
  };
  // The target of 1.5 asks for OpenSSL's time to be at least 1.5 times ours. The final 0 means no
  // byte count, so the table shows time per pass and not MB/s.
  compare({"X.509 decoding of the certificate set", "OpenSSL d2i_X509", 1.5, 0}, ours, theirs);
}

// Subject and issuer of every certificate as DN texts, from the decoded
// structures (decoding not timed).
void dn_texts() {
  auto ours = [](benchmark::State& state) {
    std::vector<std::unique_ptr<asn1::Certificate>> certs;
    for (const Bytes& der : cert_set().both) {
      auto cert = asn1::decode<asn1::Certificate>(der, nullptr);
      // Both start as null because the second conversion is not reached when the first fails, yet
      // both are passed to T_Free below.
      char* a = nullptr;
      char* b = nullptr;
      T_CONTEXT* ctx = toolkit();
      // Keeps the certificates whose two names both convert. The timed loop can then ignore the
      // return codes, since the same calls have already succeeded on the same structures.
      if (T_NameToDNText(ctx, &cert->tbsCertificate.subject, &a) == 0 &&
          T_NameToDNText(ctx, &cert->tbsCertificate.issuer, &b) == 0)
        certs.push_back(std::move(cert));
      T_Free(ctx, a);
      T_Free(ctx, b);
    }
    if (certs.empty()) {
      state.SkipWithError("no certificate set");
      return;
    }
    for (auto _ : state) {
      for (const auto& cert : certs) {
        char* a = nullptr;
        char* b = nullptr;
        T_NameToDNText(toolkit(), &cert->tbsCertificate.subject, &a);
        T_NameToDNText(toolkit(), &cert->tbsCertificate.issuer, &b);
        T_Free(toolkit(), a);
        T_Free(toolkit(), b);
      }
    }
  };
  measure({"DN texts (subject and issuer) of the certificate set", "none (no peer)", 0, 0}, ours);
}

// The printable record of every certificate that has one, from DER.
void printable_record() {
  auto ours = [](benchmark::State& state) {
    // Points at the buffers in cert_set, which live until the program ends, so nothing is copied.
    std::vector<const Bytes*> certs;
    auto info = std::make_unique<T_CERT_TEXT_INFO>();
    for (const Bytes& der : cert_set().both) {
      const CSSM_DATA d = view(der);
      // This first pass picks out the certificates that give a record, so the timed loop does not
      // mix in calls that stop early with an error.
      if (T_GetCertTextInfo(toolkit(), &d, info.get()) == 0) certs.push_back(&der);
    }
    if (certs.empty()) {
      state.SkipWithError("no certificate set");
      return;
    }
    char text[200];
    std::snprintf(text, sizeof text,
                  "The printable record is made for %zu of the %zu certificates; the others stop "
                  "at a field that does not format.",
                  certs.size(), cert_set().both.size());
    note("printable record", text);
    for (auto _ : state) {
      for (const Bytes* der : certs) {
        const CSSM_DATA d = view(*der);
        T_GetCertTextInfo(toolkit(), &d, info.get());
        keep(info.get());
      }
    }
  };
  measure({"Printable certificate record of the certificate set, from DER", "none (no peer)", 0, 0},
          ours);
}

// The initializer of this constant registers the three rows before the benchmarks run; its value
// is not used. The bodies do their loading later, when the library calls them.
const bool registered = [] {
  decoding();
  dn_texts();
  printable_record();
  return true;
}();

}  // namespace
}  // namespace tk_bench
