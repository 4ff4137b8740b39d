// PEM armour: its layout, its decoder's tolerance, and OpenSSL reading
// what it writes.
#include "storage/media/pem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "media_fixture.h"

namespace {

using tk_test::Bytes;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  lines.push_back(text.substr(start));
  return lines;
}

std::string armour(T_CONTEXT* ctx, int type, const Bytes& bytes) {
  CSSM_DATA in{static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
  char* text = nullptr;
  EXPECT_EQ(T_PemEncode(ctx, type, &in, &text), 0);
  std::string out = text != nullptr ? text : "";
  T_Free(ctx, text);
  return out;
}

int unarmour(T_CONTEXT* ctx, const std::string& text, Bytes& out) {
  CSSM_DATA in{static_cast<uint32_t>(text.size()),
               reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()))};
  CSSM_DATA bytes{};
  const int rc = T_PemDecode(ctx, &in, &bytes);
  if (rc == 0) out.assign(bytes.Data, bytes.Data + bytes.Length);
  T_Free(ctx, bytes.Data);
  return rc;
}

Bytes counting(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

TEST(Pem, LinesOf64) {
  tk_test::ContextPtr ctx = tk_test::open_context();
  struct Case {
    std::size_t bytes;
    std::vector<std::size_t> body;  // lengths of the lines between the markers
  } cases[] = {{30, {40}}, {48, {64}}, {96, {64, 64}}, {100, {64, 64, 8}}};
  for (const Case& c : cases) {
    const Bytes data = counting(c.bytes);
    const std::string text = armour(ctx.get(), T_PEM_CERTIFICATE, data);
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), c.body.size() + 2) << c.bytes;
    EXPECT_EQ(lines.front(), "-----BEGIN CERTIFICATE-----");
    EXPECT_EQ(lines.back(), "-----END CERTIFICATE-----");
    for (std::size_t i = 0; i < c.body.size(); ++i) EXPECT_EQ(lines[i + 1].size(), c.body[i]);
    Bytes back;
    ASSERT_EQ(unarmour(ctx.get(), text, back), 0);
    EXPECT_EQ(back, data);
  }
}

TEST(Pem, LabelsAndTheBareBody) {
  tk_test::ContextPtr ctx = tk_test::open_context();
  const Bytes data = counting(3);
  EXPECT_EQ(armour(ctx.get(), T_PEM_PRIVATE_KEY, data),
            "-----BEGIN RSA PRIVATE KEY-----\nAQgP\n-----END RSA PRIVATE KEY-----");
  EXPECT_EQ(armour(ctx.get(), T_PEM_CRL, data),
            "-----BEGIN X509 CRL-----\nAQgP\n-----END X509 CRL-----");
  EXPECT_EQ(armour(ctx.get(), T_PEM_PKCS7, data),
            "-----BEGIN PKCS7-----\nAQgP\n-----END PKCS7-----");
  EXPECT_EQ(armour(ctx.get(), T_PEM_BARE, data), "AQgP");
  EXPECT_EQ(armour(ctx.get(), 0, data), "AQgP");
}

TEST(Pem, DecoderTakesBarsBareTextAndBodyOnTheBeginLine) {
  tk_test::ContextPtr ctx = tk_test::open_context();
  const Bytes data = counting(100);
  const std::string text = armour(ctx.get(), T_PEM_CERTIFICATE, data);
  std::string bars = text;
  for (char& c : bars)
    if (c == '\n') c = '|';
  std::string crlf;
  for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::vector<std::string> l = lines_of(text);
  const std::string same_line = l[0] + l[1] + "\n  \t" + l[2] + "\n" + l[3];
  const std::string bare = armour(ctx.get(), T_PEM_BARE, data);
  const std::string end_on_body = l[0] + "\n" + l[1] + "\n" + l[2] + l[3];
  // Older armour has an empty line before the END line when the last line
  // is full.
  const std::string empty_line = l[0] + "\n" + l[1] + "\n" + l[2] + "\n\n" + l[3];
  for (const std::string& variant : {bars, crlf, same_line, bare, end_on_body, empty_line}) {
    Bytes back;
    ASSERT_EQ(unarmour(ctx.get(), variant, back), 0) << variant;
    EXPECT_EQ(back, data) << variant;
  }
}

TEST(Pem, EmptyInputs) {
  tk_test::ContextPtr ctx = tk_test::open_context();
  CSSM_DATA empty{};
  char* text = nullptr;
  EXPECT_EQ(T_PemEncode(ctx.get(), 1, &empty, &text), 20007);
  EXPECT_EQ(T_PemEncode(ctx.get(), 1, nullptr, &text), 20007);
  CSSM_DATA out{};
  EXPECT_EQ(T_PemDecode(ctx.get(), &empty, &out), 20007);
  Bytes back;
  EXPECT_EQ(unarmour(ctx.get(), "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----", back),
            20010);
  EXPECT_EQ(ctx->lastError, 20010);
  EXPECT_EQ(out.Data, nullptr);
}

#ifndef _WIN32
std::string write_armour(const tk_test::TempDir& dir, const std::string& name,
                         const std::string& text) {
  const std::string path = dir.file(name);
  EXPECT_TRUE(plat::write_file(path, tk_test::bytes_of(text)) == plat::FileStatus::ok);
  return path;
}

int run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

// npki-root.der is 912 bytes (19 x 48): its last line is full.
TEST(PemPeer, OpensslReadsCertificatesAndCrls) {
  tk_test::ContextPtr ctx = tk_test::open_context();
  tk_test::TempDir dir;
  const Bytes cert = tk_test::pki_file("certs/npki-root.der");
  ASSERT_EQ(cert.size() % 48, 0u);
  const std::string pem = write_armour(dir, "root.pem", armour(ctx.get(), 1, cert));
  ASSERT_EQ(run("openssl x509 -in '" + pem + "' -outform DER -out '" + dir.file("root.der") + "'"),
            0);
  EXPECT_EQ(tk_test::file_bytes(dir.file("root.der")), cert);

  const Bytes crl = tk_test::pki_file("crls/gpki-root-arl.crl");
  const std::string crl_pem = write_armour(dir, "arl.pem", armour(ctx.get(), 3, crl));
  ASSERT_EQ(
      run("openssl crl -in '" + crl_pem + "' -outform DER -out '" + dir.file("arl.der") + "'"), 0);
  EXPECT_EQ(tk_test::file_bytes(dir.file("arl.der")), crl);

  // And what OpenSSL writes decodes here.
  ASSERT_EQ(run("openssl x509 -inform DER -in '" + tk_test::data_path("pki/certs/user01-sign.der") +
                "' -out '" + dir.file("user01.pem") + "'"),
            0);
  const Bytes written = tk_test::file_bytes(dir.file("user01.pem"));
  Bytes back;
  ASSERT_EQ(unarmour(ctx.get(), std::string(written.begin(), written.end()), back), 0);
  EXPECT_EQ(back, tk_test::pki_file("certs/user01-sign.der"));
}

// The key stays the password-protected PKCS#8 structure under its
// armour: OpenSSL opens it with the password.
TEST(PemPeer, OpensslOpensTheArmouredKey) {
  tk_test::ContextPtr ctx = tk_test::open_context();
  tk_test::TempDir dir;
  const Bytes key = tk_test::pki_file("GPKI/Certificate/class1/SVR1311000001_sig.key");
  const std::string pem = write_armour(dir, "key.pem", armour(ctx.get(), 2, key));
  // The label is not "ENCRYPTED PRIVATE KEY": OpenSSL's key loader finds
  // the structure by its content.
  ASSERT_EQ(run("openssl pkcs8 -topk8 -nocrypt -in '" + pem + "' -passin 'pass:Gpki#Test02' " +
                "-outform DER -out '" + dir.file("clear.der") + "'"),
            0);
  EXPECT_EQ(tk_test::file_bytes(dir.file("clear.der")), tk_test::pki_file("keys/gpki02-sign.p8"));
}
#endif

}  // namespace
