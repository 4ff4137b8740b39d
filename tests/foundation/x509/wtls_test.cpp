// WTLS certificates built with Python's struct (tests/data/x509/wtls_certs.txt,
// made by make_wtls_certs.py): decoding, every shorter input refused,
// writing back, the viewer's record, the curve recognisers; the kept fuzz
// corpus; and the name text as a DN text.
#include "foundation/x509/wtls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"
#include "support/vector_file.h"
#include "wtls_fuzz_target.h"

namespace {

using tk_test::Block;
using tk_test::Bytes;

// unique_ptr calls its deleter only for a non-null pointer, so a refused decode never reaches the
// free call or its expectation.
struct CertFree {
  void operator()(T_WTLS_CERT* c) const { EXPECT_EQ(T_WTLS_Free(WTLS_TYPE_CERTIFICATE, c), 1); }
};
using CertPtr = std::unique_ptr<T_WTLS_CERT, CertFree>;

CertPtr decode(const Bytes& in, int* consumed = nullptr) {
  T_WTLS_CERT* cert = nullptr;
  // The odd start value would show through in a consumed count that the decoder left unset.
  int n = -7;
  const int rc =
      T_WTLS_Decode(WTLS_TYPE_CERTIFICATE, in.data(), static_cast<int>(in.size()), &cert, &n);
  // A certificate must come back exactly when the code is 1. This is checked for each input the
  // helper sees, the refused ones included.
  EXPECT_EQ(rc == 1, cert != nullptr);
  if (consumed != nullptr) *consumed = n;
  return CertPtr(cert);
}

// Returns a copy and frees the encoder's buffer, so callers own nothing extra. A failed encoding
// gives an empty result, which callers notice by comparing it.
Bytes encode(const T_WTLS_CERT* cert) {
  uint8_t* out = nullptr;
  int length = 0;
  if (T_WTLS_Encode(WTLS_TYPE_CERTIFICATE, cert, &out, &length) != 1) return {};
  Bytes bytes(out, out + length);
  T_Free(nullptr, out);
  return bytes;
}

std::vector<tk_test::VectorCase> certificates() {
  return tk_test::load_vector_file(tk_test::data_path("x509/wtls_certs.txt"));
}

TEST(Wtls, DecodeRefuseAndWriteBack) {
  const auto cases = certificates();
  // This keeps a missing or shortened vector file from passing as a loop over nothing.
  ASSERT_GT(cases.size(), 20u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text("Name"));
    const Bytes in = c.bytes("Cert");
    int consumed = 0;
    CertPtr cert = decode(in, &consumed);
    // The fuzz checks run on refused vectors too, and on the whole input including octets after
    // the certificate.
    wtls_fuzz_one(in.data(), in.size());
    if (c.text("Result") == "refused") {
      EXPECT_EQ(cert, nullptr);
      continue;
    }
    ASSERT_NE(cert, nullptr);
    ASSERT_EQ(consumed, static_cast<int>(c.number("Consumed")));
    const Bytes read(in.begin(), in.begin() + consumed);
    const Bytes written = encode(cert.get());
    // Some accepted certificates are written back differently from what was read. The vector says
    // which, and both directions are checked, so a change in either is noticed.
    EXPECT_EQ(written == read, c.text("RoundTrip") == "equal");
    // Whatever the first encoding looks like, decoding and encoding it again must reproduce it.
    // This also catches a failed encoding, whose empty result the decoder would have to accept for
    // cert's sake.
    EXPECT_EQ(encode(decode(written).get()), written);
    for (int n = 0; n < consumed; ++n) {
      const Bytes cut(read.begin(), read.begin() + n);  // exact size: ASan sees any over-read
      EXPECT_EQ(decode(cut), nullptr) << n << " bytes";
    }
  }
}

TEST(Wtls, ViewerAndCurves) {
  auto ctx = tk_test::open_context();
  for (const auto& c : certificates()) {
    if (c.text("Result") != "ok") continue;
    SCOPED_TRACE(c.text("Name"));
    Bytes in = c.bytes("Cert");
    CertPtr cert = decode(in);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(T_GetWTLSCertCurveId(ctx.get(), cert.get()), std::stoi(c.text("CurveId")));
    const WTLS_EC_PARAMETERS* ec = &cert->toBeSigned.parameters.set.ec;
    if (c.has("Sect163k1")) {
      EXPECT_EQ(T_IsSect163k1Curve(nullptr, ec), std::stoi(c.text("Sect163k1")));
      EXPECT_EQ(T_IsC2pnb163v1Curve(nullptr, ec), std::stoi(c.text("C2pnb163v1")));
    }
    // Vectors without a Version field take part in the curve checks only.
    if (!c.has("Version")) continue;
    CSSM_DATA data{static_cast<uint32_t>(in.size()), in.data()};
    T_CERT_TEXT_INFO info;
    // Filling the record with z makes stale content visible: a field the call failed to write
    // could not compare equal to an empty string below.
    std::memset(&info, 'z', sizeof info);
    ASSERT_EQ(T_GetWTLSCertTextInfo(ctx.get(), &data, &info), 0);
    // The vector file gives these fields in hex, so the record's raw octets are converted before
    // comparing.
    auto text = [](const char* field) { return tk_test::to_hex(tk_test::bytes_of(field)); };
    EXPECT_EQ(text(info.version), c.text("Version"));
    EXPECT_EQ(text(info.signatureAlgorithm), c.text("SignatureAlgorithm"));
    EXPECT_EQ(text(info.issuer), c.text("Issuer"));
    EXPECT_EQ(text(info.subject), c.text("Subject"));
    EXPECT_EQ(text(info.validityStart), c.text("NotBefore"));
    EXPECT_EQ(text(info.validityEnd), c.text("NotAfter"));
    EXPECT_EQ(text(info.keyAlgorithm), c.text("KeyAlgorithm"));
    EXPECT_EQ(std::string(info.publicKey), c.text("PublicKey"));
    EXPECT_EQ(std::string(info.signature), c.text("Signature"));
    EXPECT_STREQ(info.serialNumber, "") << "fields WTLS does not have stay empty";
    EXPECT_STREQ(info.keyUsage, "");
  }
  EXPECT_EQ(T_GetWTLSCertCurveId(nullptr, nullptr), -1);
}

TEST(Wtls, Arguments) {
  auto ctx = tk_test::open_context();
  const Bytes good = certificates().at(0).bytes("Cert");
  T_WTLS_CERT* cert = nullptr;
  int consumed = 0;
  EXPECT_EQ(T_WTLS_Decode(2, good.data(), static_cast<int>(good.size()), &cert, &consumed), -1);
  EXPECT_EQ(T_WTLS_Free(2, nullptr), -1);
  Bytes big = good;
  // resize pads with zero octets. One octet over the area is refused, while a full area is
  // accepted, which shows that octets after the certificate do not make it invalid.
  big.resize(T_WTLS_CODEC_AREA + 1);
  EXPECT_EQ(decode(big), nullptr) << "longer than the codec's area";
  big.resize(T_WTLS_CODEC_AREA);
  EXPECT_NE(decode(big), nullptr);

  CertPtr decoded = decode(good);
  uint8_t* out = nullptr;
  int length = 0;
  EXPECT_EQ(T_WTLS_Encode(4, decoded.get(), &out, &length), -1);
  // A length without its bytes, and a record larger than the codec's area.
  T_WTLS_CERT broken = *decoded;
  // broken is a shallow copy that shares its buffers with decoded, and its signature is about to
  // point elsewhere. It must not be passed to T_WTLS_Free, because decoded releases those buffers.
  broken.signature.data = nullptr;
  EXPECT_EQ(T_WTLS_Encode(WTLS_TYPE_CERTIFICATE, &broken, &out, &length), -1);
  std::vector<uint8_t> huge(60000, 1);
  // The signature now borrows the vector's memory, so huge has to outlive the call.
  broken.signature = {60000, huge.data()};
  EXPECT_EQ(T_WTLS_Encode(WTLS_TYPE_CERTIFICATE, &broken, &out, &length), -1);

  CSSM_DATA data{static_cast<uint32_t>(good.size()), const_cast<uint8_t*>(good.data())};
  CSSM_DATA empty{0, data.Data};
  // The length is valid but the content does not decode, which separates T_ERR_CERT_DECODE from
  // the T_ERR_CERT_INPUT of the empty input.
  uint8_t junk[] = {1, 9};
  CSSM_DATA bad{sizeof junk, junk};
  T_CERT_TEXT_INFO info;
  std::memset(&info, 'z', sizeof info);
  EXPECT_EQ(T_GetWTLSCertTextInfo(nullptr, &data, &info), T_ERR_CERT_NO_CONTEXT);
  EXPECT_EQ(T_GetWTLSCertTextInfo(ctx.get(), &empty, &info), T_ERR_CERT_INPUT);
  EXPECT_EQ(T_GetWTLSCertTextInfo(ctx.get(), &bad, &info), T_ERR_CERT_DECODE);
  EXPECT_EQ(ctx->lastError, T_ERR_CERT_DECODE);
  EXPECT_EQ(info.version[0], 'z') << "the caller's record is written only on success";
}

TEST(Wtls, KeptFuzzCorpusReplays) {
  std::size_t files = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(tk_test::data_path("x509/wtls_fuzz_corpus"))) {
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // No expectation follows because wtls_fuzz_one aborts the whole test program on a failure.
    wtls_fuzz_one(bytes.data(), bytes.size());
    ++files;
  }
  // This guards against an empty or incomplete corpus directory, which would otherwise pass.
  EXPECT_GT(files, 10u);
}

TEST(Wtls, NameToDnText) {
  auto ctx = tk_test::open_context();
  const std::string long_unit(600, 'u');
  // The parts of name stand in the order unit, organisation, country, common name, separated by
  // semicolons or double blanks, and dn has them rearranged with the common name first. A name
  // already written as a DN passes through unchanged. Further units go ahead of the first:
  // ou=Lab,ou=Sales,ou=Dept.
  struct Case {
    std::string name;
    std::string dn;
  } cases[] = {
      {"Dept; Org; KR; Hong", "cn=Hong,ou=Dept,o=Org,c=KR"},
      {"Dept;;Org  KR;Hong", "cn=Hong,ou=Dept,o=Org,c=KR"},
      {"cn=Hong,o=Org,c=KR", "cn=Hong,o=Org,c=KR"},
      {"CN=Hong", "CN=Hong"},
      {"", ""},
      {"Dept; Org; KR", ",ou=Dept,o=Org,c=KR"},
      {"Dept; Org; KR; Hong; [ou=Sales] ou=Lab;", "cn=Hong,ou=Lab,ou=Sales,ou=Dept,o=Org,c=KR"},
      // The result is longer than the name: it gets a block of its own size.
      {long_unit + "; O; KR; H", "cn=H,ou=" + long_unit + ",o=O,c=KR"},
  };
  for (const Case& c : cases) {
    char* dn = nullptr;
    ASSERT_EQ(T_ConvertWTLSNameToDN(ctx.get(), c.name.c_str(), &dn), 0) << c.name;
    // The temporary Block keeps the text alive until the end of this statement, long enough for
    // the string to copy it.
    EXPECT_EQ(std::string(Block(dn).get()), c.dn) << c.name;
  }
  char* dn = nullptr;
  EXPECT_EQ(T_ConvertWTLSNameToDN(ctx.get(), nullptr, &dn), -1);
}

}  // namespace
