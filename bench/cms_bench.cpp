// CMS messages of the RSA-2048 party, 1 KB and 1 MB of content: SignedData
// with SHA-256 (no signed attributes on either side, the signer's
// certificate included, content attached), made and verified from DER; and
// EnvelopedData to the party with RSA v1.5 key transport, made, and opened
// with the party's password-protected PKCS#8 key (both sides open the key
// file as part of the work). Each side's messages are checked by the other
// before anything is timed.
#include <openssl/cms.h>
#include <openssl/pkcs12.h>

#include <string>

#include "compare.h"
#include "documents.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/asn1/x509_certificate.h"
#include "foundation/facade/digest.h"
#include "foundation/facade/pk_algorithm.h"
#include "foundation/facade/symmetric.h"
#include "services/cms/cms_options.h"
#include "services/cms/enveloped_data.h"
#include "services/cms/named_cert.h"
#include "services/cms/signed_data.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_private_key.h"

namespace tk_bench {
namespace {

constexpr char kPassword[] = "bench-only password";

// Deleters for the OpenSSL types used here. The one for certificate stacks frees the certificates
// along with the stack, so whatever is pushed must be handed over by its owner.
struct CmsFree {
  void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
  void operator()(BIO* b) const { BIO_free(b); }
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
  void operator()(X509_SIG* s) const { X509_SIG_free(s); }
  void operator()(PKCS8_PRIV_KEY_INFO* p) const { PKCS8_PRIV_KEY_INFO_free(p); }
};
template <class T>
using OwnedCms = std::unique_ptr<T, CmsFree>;

// The BIO reads straight from b without copying, so b has to outlive it.
BIO* memory_of(const Bytes& b) { return BIO_new_mem_buf(b.data(), static_cast<int>(b.size())); }

// Given a null pointer, i2d_CMS_ContentInfo allocates the buffer and leaves it to the caller to
// free. A failed encoding gives empty bytes, which openssl_sign and openssl_envelope report as
// failure.
Bytes der_of(CMS_ContentInfo* cms) {
  unsigned char* p = nullptr;
  const int n = i2d_CMS_ContentInfo(cms, &p);
  Bytes out = n > 0 ? Bytes(p, p + n) : Bytes();
  OPENSSL_free(p);
  return out;
}

OwnedCms<CMS_ContentInfo> parse_cms(const Bytes& der) {
  const unsigned char* p = der.data();
  return OwnedCms<CMS_ContentInfo>(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
}

// --- SignedData ---

// Our signer: the options, the certificate set and the clear key.
class OurSigner {
 public:
  OurSigner() : world_(toolkit()) {
    T_CONTEXT* ctx = toolkit();
    T_SetCMSOptions(ctx, 0, 0, 1, 1, 1);
    cert_ = asn1::decode<asn1::Certificate>(rsa2048_party().cert, nullptr);
    // If the certificate does not decode, set_ stays null and signing goes ahead without a set;
    // the checks before the timed loops decide whether the outcome is usable.
    if (cert_ != nullptr)
      T_MakeSignedDataCertSet(ctx->verifyCtx, world_.get(), nullptr, cert_.get(), &set_);
  }
  // The destructor body runs before the members are destroyed, so world_ and cert_ are still alive
  // while the set is freed.
  ~OurSigner() { TI_FreeCmsCertSet(toolkit(), world_.get(), set_); }
  OurSigner(const OurSigner&) = delete;
  OurSigner& operator=(const OurSigner&) = delete;

  bool sign(const Bytes& content, Bytes& out) {
    const CSSM_DATA key = view(rsa2048_party().key), body = view(content);
    CSSM_DATA message{0, nullptr};
    const int rc = T_EncodeSignedData(toolkit()->verifyCtx, &key, set_, nullptr, T_PK_RSA_SHA256,
                                      T_HASH_SHA256, 0, nullptr, &body, &message);
    // Runs before rc is looked at, so out is replaced on failure as well; callers go by the return
    // value.
    out = take(message);
    return rc == 0;
  }

 private:
  tk::WorkingWorld world_;
  std::unique_ptr<asn1::Certificate> cert_;
  T_CMS_CERT_SET* set_ = nullptr;
};

bool our_verify(const Bytes& message) {
  const CSSM_DATA m = view(message);
  return T_VerifySignedData(toolkit(), &m, nullptr, nullptr) == 0;
}

// CMS_BINARY stops OpenSSL from translating line ends, which would change random content and with
// it the digest. CMS_NOATTR makes the signature cover the content directly, as on our side.
// CMS_DETACHED is absent, so the content travels in the message.
constexpr unsigned kSignFlags = CMS_BINARY | CMS_NOATTR | CMS_NOSMIMECAP;

bool openssl_sign(X509* cert, EVP_PKEY* key, const Bytes& content, Bytes& out) {
  OwnedCms<BIO> in(memory_of(content));
  // CMS_PARTIAL leaves the structure open, so that CMS_add1_signer can name SHA-256 itself;
  // CMS_final then reads the content and signs it.
  CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, kSignFlags | CMS_PARTIAL);
  bool ok = cms != nullptr &&
            CMS_add1_signer(cms, cert, key, EVP_sha256(), kSignFlags) != nullptr &&
            CMS_final(cms, in.get(), nullptr, kSignFlags) == 1;
  if (ok) out = der_of(cms);
  CMS_ContentInfo_free(cms);
  return ok && !out.empty();
}

bool openssl_verify(const Bytes& message) {
  // With no certificates or store passed in, OpenSSL looks for the signer's certificate inside the
  // message, so the message must carry it. The flag skips building a chain for that certificate;
  // the digest and the signature are still checked.
  auto cms = parse_cms(message);
  return cms != nullptr && CMS_verify(cms.get(), nullptr, nullptr, nullptr, nullptr,
                                      CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
}

struct OpensslParty {
  OwnedX509<X509> cert = openssl_cert(rsa2048_party().cert);
  OwnedX509<EVP_PKEY> key = openssl_key(rsa2048_party().key);
};

// Parses the certificate and key once, on first use, so the timed signing does not include reading
// them.
const OpensslParty& openssl_party() {
  static const OpensslParty p;
  return p;
}

// Shifts round down: 1024 gives "1 KB" and 1048576 gives "1 MB", but 1536 would also give "1 KB".
std::string size_name(std::size_t bytes) {
  return bytes >= 1024 * 1024 ? std::to_string(bytes >> 20) + " MB"
                              : std::to_string(bytes >> 10) + " KB";
}

void signed_data(std::size_t size) {
  const Bytes content = random_bytes(size, 31);
  // The content is captured by value because the bodies run after signed_data has returned.
  auto ours_sign = [content](benchmark::State& state) {
    OurSigner signer;
    Bytes mine, theirs;
    const OpensslParty& p = openssl_party();
    // Checks both directions before the timing: our message under OpenSSL, then OpenSSL's under
    // ours. If any step fails the benchmark is skipped, its side has no time, and ratio_table
    // leaves the row out.
    if (!signer.sign(content, mine) || !openssl_verify(mine) ||
        !openssl_sign(p.cert.get(), p.key.get(), content, theirs) || !our_verify(theirs)) {
      state.SkipWithError("the signed messages do not verify on the other side");
      return;
    }
    for (auto _ : state) {
      signer.sign(content, mine);
      keep(mine.data());
    }
  };
  auto openssl_signs = [content](benchmark::State& state) {
    const OpensslParty& p = openssl_party();
    Bytes out;
    for (auto _ : state) {
      openssl_sign(p.cert.get(), p.key.get(), content, out);
      keep(out.data());
    }
  };
  const std::string n = size_name(size);
  // The 1 MB message is bound by the digest, which runs at OpenSSL's speed.
  const double signTarget = size >= 1024 * 1024 ? 1.0 : 1.2;
  // The byte count is 0 here, so even the 1 MB rows show time per message and not MB/s.
  compare({"CMS SignedData sign, RSA-2048, SHA-256, " + n, "OpenSSL CMS_sign", signTarget, 0},
          ours_sign, openssl_signs);

  auto ours_verify = [content](benchmark::State& state) {
    OurSigner signer;
    Bytes message;
    if (!signer.sign(content, message) || !our_verify(message) || !openssl_verify(message)) {
      state.SkipWithError("the message does not verify on both sides");
      return;
    }
    for (auto _ : state) keep(our_verify(message));
  };
  // Both sides verify a message made by our signer from the same content, so they parse the same
  // form of encoding. The check that it verifies on both sides is made in ours_verify.
  auto openssl_verifies = [content](benchmark::State& state) {
    OurSigner signer;
    Bytes message;
    signer.sign(content, message);
    for (auto _ : state) keep(openssl_verify(message));
  };
  compare({"CMS SignedData verify, RSA-2048, SHA-256, " + n, "OpenSSL CMS_verify", 1.0, 0},
          ours_verify, openssl_verifies);
}

// --- EnvelopedData ---

// The party's key protected under the password (PBES2, SEED), once.
const Bytes& protected_key() {
  // Both sides open this same protected key, so they pay for the same password derivation and the
  // same SEED decryption. It is made on first use and kept.
  static const Bytes key = [] {
    const CSSM_DATA clear = view(rsa2048_party().key);
    CSSM_DATA out{0, nullptr};
    T_PBE_EncryptPrivateKey(toolkit(), T_PBE2_SHA1_SEED, kPassword, nullptr, &clear, &out);
    return take(out);
  }();
  return key;
}

class OurRecipients {
 public:
  // Builds a list of one entry for the party's certificate. The destructor frees the list, which
  // is why copying is deleted: two owners would free it twice.
  OurRecipients() {
    const CSSM_DATA c = view(rsa2048_party().cert);
    T_AppendNamedCert(toolkit(), nullptr, &c, &head_);
  }
  ~OurRecipients() { T_FreeNamedCertList(toolkit(), head_); }
  OurRecipients(const OurRecipients&) = delete;
  OurRecipients& operator=(const OurRecipients&) = delete;
  const T_NAMED_CERT_ENTRY* head() const { return head_; }

 private:
  T_NAMED_CERT_ENTRY* head_ = nullptr;
};

bool our_envelope(const OurRecipients& to, int cipher, const Bytes& content, Bytes& out) {
  // The cipher is set as an option on the context just before the call, because T_GenEnvelopedData
  // takes no cipher argument.
  T_SetCMSOptions(toolkit(), 0, cipher, 1, 1, 1);
  const CSSM_DATA body = view(content);
  CSSM_DATA message{0, nullptr};
  const int rc = T_GenEnvelopedData(toolkit(), to.head(), &body, &message);
  out = take(message);
  return rc == 0;
}

bool our_open(const Bytes& message, Bytes& out) {
  // Passes the key in its protected form together with the password, so opening it is part of each
  // timed call, as it is in openssl_open.
  const CSSM_DATA key = view(protected_key()), cert = view(rsa2048_party().cert);
  const CSSM_DATA m = view(message);
  CSSM_DATA content{0, nullptr};
  const int rc = T_DecryptEnvelopedData(toolkit(), kPassword, &key, &cert, &m, &content);
  out = take(content);
  return rc == 0;
}

bool openssl_envelope(const EVP_CIPHER* cipher, const Bytes& content, Bytes& out) {
  OwnedCms<STACK_OF(X509)> to(sk_X509_new_null());
  // release hands the certificate to the stack, whose deleter frees it. The certificate is parsed
  // again on each call, so that cost falls inside the timed loop.
  sk_X509_push(to.get(), openssl_cert(rsa2048_party().cert).release());
  OwnedCms<BIO> in(memory_of(content));
  OwnedCms<CMS_ContentInfo> cms(CMS_encrypt(to.get(), in.get(), cipher, CMS_BINARY));
  if (cms == nullptr) return false;
  out = der_of(cms.get());
  return !out.empty();
}

// Opens the key file (PKCS#8 decryption) and then the message.
bool openssl_open(const Bytes& message, Bytes& out) {
  const Bytes& file = protected_key();
  const unsigned char* p = file.data();
  OwnedCms<X509_SIG> sig(d2i_X509_SIG(nullptr, &p, static_cast<long>(file.size())));
  if (sig == nullptr) return false;
  // PKCS8_decrypt takes a length, and sizeof counts the terminating zero, so one is taken off.
  // Leaving it in would derive a different key from the one our side used.
  OwnedCms<PKCS8_PRIV_KEY_INFO> info(PKCS8_decrypt(sig.get(), kPassword, sizeof kPassword - 1));
  if (info == nullptr) return false;
  OwnedX509<EVP_PKEY> key(EVP_PKCS82PKEY(info.get()));
  auto cms = parse_cms(message);
  OwnedCms<BIO> sink(BIO_new(BIO_s_mem()));
  // No certificate is named, so OpenSSL tries the key on the recipients listed in the message.
  if (key == nullptr || cms == nullptr ||
      CMS_decrypt(cms.get(), key.get(), nullptr, nullptr, sink.get(), CMS_BINARY) != 1)
    return false;
  // The pointer borrows the buffer that sink still owns, so the plaintext is copied into out
  // before sink is destroyed on return.
  BUF_MEM* mem = nullptr;
  BIO_get_mem_ptr(sink.get(), &mem);
  out.assign(mem->data, mem->data + mem->length);
  return true;
}

void enveloped_data(const char* name, int ourCipher, const char* opensslCipher) {
  const Bytes content = random_bytes(1024 * 1024, 37);
  const std::string cipherName = opensslCipher;
  // Both directions agree before either is timed.
  auto agree = [content, ourCipher, cipherName](const OurRecipients& to) {
    Bytes mine, theirs, opened;
    Owned<EVP_CIPHER> cipher(EVP_CIPHER_fetch(nullptr, cipherName.c_str(), nullptr));
    return cipher != nullptr && our_envelope(to, ourCipher, content, mine) &&
           openssl_open(mine, opened) && opened == content &&
           openssl_envelope(cipher.get(), content, theirs) && our_open(theirs, opened) &&
           opened == content;
  };
  auto ours_make = [content, ourCipher, agree](benchmark::State& state) {
    OurRecipients to;
    if (!agree(to)) {
      state.SkipWithError("the messages do not open on the other side");
      return;
    }
    Bytes out;
    for (auto _ : state) {
      our_envelope(to, ourCipher, content, out);
      keep(out.data());
    }
  };
  auto openssl_make = [content, cipherName](benchmark::State& state) {
    Owned<EVP_CIPHER> cipher(EVP_CIPHER_fetch(nullptr, cipherName.c_str(), nullptr));
    Bytes out;
    for (auto _ : state) {
      openssl_envelope(cipher.get(), content, out);
      keep(out.data());
    }
  };
  // The byte count turns the row into throughput: a message made in 2 ms shows as 524 MB/s, from
  // 1048576 bytes. The target of 1.2 allows ours at most five sixths of OpenSSL's time.
  compare({std::string("CMS EnvelopedData make, RSA-2048, ") + name + ", 1 MB",
           "OpenSSL CMS_encrypt", 1.2, 1024 * 1024},
          ours_make, openssl_make);

  auto ours_open = [content, ourCipher, agree](benchmark::State& state) {
    OurRecipients to;
    Bytes message, out;
    // The message is made once, after the check and before the loop, so the time covers opening
    // alone.
    if (!agree(to) || !our_envelope(to, ourCipher, content, message)) {
      state.SkipWithError("the messages do not open on the other side");
      return;
    }
    for (auto _ : state) {
      our_open(message, out);
      keep(out.data());
    }
  };
  // Opens a message made by our side, as ours_open does, so the two rows differ in the code that
  // opens it and not in who made it.
  auto openssl_opens = [content, ourCipher](benchmark::State& state) {
    OurRecipients to;
    Bytes message, out;
    our_envelope(to, ourCipher, content, message);
    for (auto _ : state) {
      openssl_open(message, out);
      keep(out.data());
    }
  };
  compare({std::string("CMS EnvelopedData open (key file too), RSA-2048, ") + name + ", 1 MB",
           "OpenSSL PKCS8_decrypt, CMS_decrypt", 1.0, 1024 * 1024},
          ours_open, openssl_opens);
}

// The providers have to be loaded before the bodies run: SEED comes from the legacy one, and the
// bodies here fetch it, and decrypt the protected key with it, without loading anything
// themselves.
const bool registered = [] {
  load_openssl_providers();
  signed_data(1024);
  signed_data(1024 * 1024);
  enveloped_data("SEED-CBC", T_CIPHER_SEED, "SEED-CBC");
  note("enveloped aes",
       "EnvelopedData with AES-128 has no row: the toolkit's enveloped data carries DES, 3DES, "
       "RC2, SEED and NEAT content only, and refuses AES with 60004.");
  return true;
}();

}  // namespace
}  // namespace tk_bench
