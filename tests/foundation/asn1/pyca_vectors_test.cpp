// Every certificate, revocation list and PKCS#8 key of the x509 folders of
// python3-cryptography-vectors: it decodes, encodes back to the same bytes
// and agrees with Python's cryptography on the fields both read
// (tests/data/asn1/pyca_x509.txt, made by make_pyca_expectations.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "asn1_test_util.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/x509_certificate.h"
#include "support/test_paths.h"
#include "support/vector_file.h"

namespace {

using asn1_test::Bytes;
using asn1_test::Decoded;
using asn1_test::fnv;
using tk_test::to_hex;
using Fields = std::map<std::string, std::string>;

// Sound ASN.1 that cryptography refuses for reasons beyond the structure.
const std::map<std::string, const char*> kAcceptedAnyway = {
    {"custom/invalid_utf8_common_name.pem",
     "attribute values stay encoded until a caller converts them"},
    {"custom/long-form-name-attribute.pem", "attribute values stay encoded, whatever their tag"},
    {"ed25519/ed25519-rfc8410.pem", "an encoded critical FALSE is kept, as real CAs write it"},
    {"PKITS_data/crls/NegativeSerialNumberCACRL.crl",
     "a negative serial number is kept as encoded"},
};

// Malformed files and the diagnostic each must give.
const std::map<std::string, const char*> kRefused = {
    {"badasn1time.pem",
     "Certificate.tbsCertificate.validity.notAfter.utcTime: bad UTCTime \"19020701025736Z\" at "
     "offset 105"},
    {"cryptography-scts-tbs-precert.der",
     "Certificate.tbsCertificate: bad tag 0xa0 at offset 4, expected TBSCertificate"},
    {"cryptography.io.with_garbage.pem",
     "PrivateKeyInfo: length runs past the end of the data at offset 0"},
    {"custom/crl_bad_version.pem", "CertificateList.tbsCertList: unknown CRL version at offset 4"},
    {"custom/crl_invalid_time.der",
     "CertificateList.tbsCertList.thisUpdate.utcTime: bad UTCTime \"18102813516Z\" at offset 45"},
    {"custom/invalid_version.pem",
     "Certificate.tbsCertificate: unknown certificate version at offset 4"},
};

// Two's complement without octets that only repeat the sign.
std::string minimal_hex(std::span<const uint8_t> bytes) {
  // An octet goes only while the next one carries the same sign: 00 7F becomes 7F and FF 80
  // becomes 80, but 00 8F stays, since 8F alone would read as negative. The test on skip + 1 keeps
  // the last octet, so zero gives "00" and empty input gives "".
  std::size_t skip = 0;
  while (skip + 1 < bytes.size() && ((bytes[skip] == 0 && !(bytes[skip + 1] & 0x80)) ||
                                     (bytes[skip] == 0xFF && (bytes[skip + 1] & 0x80))))
    ++skip;
  return to_hex(bytes.subspan(skip));
}

// Hashes a fresh encoding of the value rather than the octets it was read from, so an equal digest
// also shows that this part encodes as Python saw it. A failed encoding is recorded as a test
// failure, but the function still returns a digest.
template <class T>
std::string fnv_of(const T& value) {
  Bytes der;
  EXPECT_TRUE(asn1::encode(value, der));
  return fnv(der);
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t days_from_civil(int64_t y, int m, int d) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the end of the counted year.
  y -= m <= 2;
  // Rounds down for negative years too: -1 gives (-1 - 399) / 400 = -1, where plain division would
  // give 0. This keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the year counted from 1 March, which is 0. For 1 January the month term is 1 + 9 = 10,
  // and (153 * 10 + 2) / 5 + 1 - 1 = 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  // For 1970-01-01 the year is 1969, so era is 4 and yoe is 369: 584388 + 134685 + 92 - 3 + 306 =
  // 719468, and the result is 0.
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// Brings either form of time to UTC as fourteen digits, YYYYMMDDHHMMSS, so that times written with
// an offset or a two-digit year compare as plain text. It goes through seconds since 1970, so an
// offset may carry over into another day, month or year.
std::string utc_text(const asn1::Time& t) {
  const auto f = t.fields();
  // A time that cannot be split into fields gives a word no date can equal, so the comparison
  // fails with a readable message.
  if (!f) return "unreadable";
  int64_t year = f->year;
  // A UTCTime year has two digits here: 49 becomes 2049 and 50 becomes 1950. GeneralizedTime
  // already has its full year.
  if (t.value.index() == asn1::Time::kUtcTime) year += year < 50 ? 2000 : 1900;  // RFC 5280
  // The offset is subtracted to reach UTC: 09:00 with a mindiff of 540 minutes becomes 00:00 of
  // the same day, and 08:00 becomes 23:00 of the day before. The sum is made in 64 bits, as
  // seconds before 1901 or after 2038 do not fit in 32.
  int64_t s = (days_from_civil(year, f->month, f->day) * 24 + f->hour) * 3600 + f->minute * 60 +
              f->second - int64_t{f->mindiff} * 60;
  // Rounds down, so that a time before 1970 keeps a second of the day from 0 to 86399. With s =
  // -1, days is -1 and s becomes 86399, which is 23:59:59 on 31 December 1969.
  const int64_t days = (s >= 0 ? s : s - 86399) / 86400;
  s -= days * 86400;
  // civil_from_days
  const int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097, doe = z - era * 146097;
  // The divisions take out the leap days before dividing by 365. Day 0 has era 4 and doe 135080:
  // (135080 - 92 + 3 - 0) / 365 = 369, and doy is 135080 - 134774 = 306.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365,
                doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March, so mp 10 and 11 are January and February, and the year printed below
  // gets its 1 back for them. With doy 306, mp is 1532 / 153 = 10, d is 306 - 306 + 1 = 1 and m is
  // 1.
  const int64_t mp = (5 * doy + 2) / 153, d = doy - (153 * mp + 2) / 5 + 1,
                m = mp + (mp < 10 ? 3 : -9);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld%02lld%02lld%02lld%02lld%02lld",
                static_cast<long long>(yoe + era * 400 + (m <= 2)), static_cast<long long>(m),
                static_cast<long long>(d), static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return buf;
}

std::string text_of(const asn1::IA5String& s) { return s.value; }

// Gives a name as its kind, a colon and its value, the spelling the expectation file must share.
// Each case reads the alternative it was chosen by, so std::get cannot throw.
std::string general_name(const asn1::GeneralName& g) {
  using G = asn1::GeneralName;
  switch (g.value.index()) {
    case G::kDnsName:
      return "dns:" + text_of(std::get<G::kDnsName>(g.value));
    case G::kRfc822Name:
      return "email:" + text_of(std::get<G::kRfc822Name>(g.value));
    case G::kUri:
      return "uri:" + text_of(std::get<G::kUri>(g.value));
    case G::kIpAddress:
      return "ip:" + to_hex(std::get<G::kIpAddress>(g.value));
    // A directory name is a structure, so it is compared by the digest of its encoding.
    case G::kDirectoryName:
      return "dir:" + fnv_of(std::get<G::kDirectoryName>(g.value));
    case G::kRegisteredId:
      return "rid:" + std::get<G::kRegisteredId>(g.value).text();
    // Only the type of an otherName takes part in the comparison, not its value.
    case G::kOtherName:
      return "other:" + std::get<G::kOtherName>(g.value).typeId.text();
    default:
      return "unsupported";
  }
}

// Puts "|" between the texts fn gives for the items; an empty list gives "". fn must return a
// std::string, since the separator before it is a plain character pointer.
template <class List, class Fn>
std::string joined(const List& list, Fn fn) {
  std::string s;
  for (const auto& item : list) s += (s.empty() ? "" : "|") + fn(item);
  return s;
}

// Decodes the octets inside extnValue as T. A null result comes with the reason in diag, which
// add_extension_fields checks after each extension.
template <class T>
std::unique_ptr<T> value_of(const asn1::Extension& e, std::string& diag) {
  return asn1::decode<T>(e.extnValue, "extnValue", &diag);
}

// Goes through the extensions once, listing each OID and adding a field for each type it knows. If
// a type occurs twice the later one replaces the field, though both appear in the list.
void add_extension_fields(const asn1::Extensions& exts, Fields& f) {
  namespace oids = asn1::oids;
  std::string list;
  for (const asn1::Extension& e : exts) {
    list += (list.empty() ? "" : ",") + e.extnID.text() + (e.is_critical() ? ":c" : ":n");
    std::string diag;
    if (e.extnID == oids::kBasicConstraints) {
      if (auto v = value_of<asn1::BasicConstraints>(e, diag)) {
        // A CA limited to no further CA below it gives "ca=1,path=0"; without the limit the text
        // ends in "path=none", which keeps absent apart from zero.
        f["BasicConstraints"] =
            std::string("ca=") + (v->is_ca() ? "1" : "0") + ",path=" +
            (v->pathLenConstraint ? std::to_string(*v->pathLenConstraint->to_int64()) : "none");
      }
    } else if (e.extnID == oids::kKeyUsage) {
      if (auto v = value_of<asn1::KeyUsage>(e, diag)) {
        std::string bits;
        // One digit for each named bit, bit 0 first: bits 0 and 5 alone give "100001000". Bits 7
        // and 8, encipherOnly and decipherOnly, have a meaning only beside keyAgreement, bit 4, so
        // without it they count as 0.
        for (std::size_t i = 0; i < 9; ++i) bits += v->bit(i) && (i < 7 || v->bit(4)) ? '1' : '0';
        f["KeyUsage"] = bits;
      }
    } else if (e.extnID == oids::kSubjectKeyIdentifier) {
      if (auto v = value_of<asn1::SubjectKeyIdentifier>(e, diag)) f["Ski"] = to_hex(*v);
    } else if (e.extnID == oids::kAuthorityKeyIdentifier) {
      if (auto v = value_of<asn1::AuthorityKeyIdentifier>(e, diag)) {
        f["Aki"] = v->keyIdentifier ? to_hex(*v->keyIdentifier) : "none";
        // The serial number is trimmed like the certificate's own, so leading sign octets make no
        // difference.
        f["AkiSerial"] = v->authorityCertSerialNumber
                             ? minimal_hex(v->authorityCertSerialNumber->bytes)
                             : "none";
      }
    } else if (e.extnID == oids::kSubjectAltName) {
      if (auto v = value_of<asn1::SubjectAltName>(e, diag)) f["San"] = joined(*v, general_name);
    } else if (e.extnID == oids::kExtKeyUsage) {
      if (auto v = value_of<asn1::ExtKeyUsageSyntax>(e, diag))
        f["Eku"] = joined(*v, [](const asn1::Oid& o) { return o.text(); });
    } else if (e.extnID == oids::kCertificatePolicies) {
      if (auto v = value_of<asn1::CertificatePolicies>(e, diag))
        f["Policies"] =
            joined(*v, [](const asn1::PolicyInformation& p) { return p.policyIdentifier.text(); });
    } else if (e.extnID == oids::kCrlDistributionPoints) {
      if (auto v = value_of<asn1::CRLDistPointsSyntax>(e, diag)) {
        std::string uris;
        for (const auto& dp : *v) {
          // Points without a name, or named relative to the CRL issuer, add nothing. If no URI is
          // left, the field is still set, to "".
          if (!dp.distributionPoint ||
              dp.distributionPoint->value.index() != asn1::DistributionPointName::kFullName)
            continue;
          for (const auto& g :
               std::get<asn1::DistributionPointName::kFullName>(dp.distributionPoint->value))
            if (g.value.index() == asn1::GeneralName::kUri)
              uris +=
                  (uris.empty() ? "" : "|") + text_of(std::get<asn1::GeneralName::kUri>(g.value));
        }
        f["CrlDp"] = uris;
      }
    } else if (e.extnID == oids::kAuthorityInfoAccess) {
      // Each entry is the access method, then the location with its kind, such as
      // "1.3.6.1.5.5.7.48.1:uri:" followed by the address.
      if (auto v = value_of<asn1::AuthorityInfoAccessSyntax>(e, diag))
        f["Aia"] = joined(*v, [](const asn1::AccessDescription& d) {
          return d.accessMethod.text() + ":" + general_name(d.accessLocation);
        });
    } else if (e.extnID == oids::kCrlNumber) {
      if (auto v = value_of<asn1::BaseCRLNumber>(e, diag)) f["CrlNumber"] = minimal_hex(v->bytes);
    }
    // diag is new for each extension, so this names the one that failed. A type not handled above
    // leaves it empty and passes.
    EXPECT_EQ(diag, "") << e.extnID.text();
  }
  f["Extensions"] = list;
}

// Digests of raw.bytes cover the octets as received, which are what the signature is made over;
// the issuer, subject and public key are encoded again by fnv_of.
Fields certificate_fields(const asn1::Certificate& c) {
  const asn1::TBSCertificate& t = c.tbsCertificate;
  Fields f{{"Version", std::to_string(t.version_number())},
           {"Serial", minimal_hex(t.serialNumber.bytes)},
           {"SigAlg", c.signatureAlgorithm.algorithm.text()},
           {"FnvTbs", fnv(t.raw.bytes)},
           {"FnvIssuer", fnv_of(t.issuer)},
           {"FnvSubject", fnv_of(t.subject)},
           {"FnvSignature", fnv(c.signature.bytes)},
           {"FnvSpki", fnv_of(t.subjectPublicKeyInfo)},
           {"NotBefore", utc_text(t.validity.notBefore)},
           {"NotAfter", utc_text(t.validity.notAfter)}};
  // Set even when there are no extensions, because expect_same_fields counts a missing field as a
  // difference.
  f["Extensions"] = "";
  if (t.extensions) add_extension_fields(*t.extensions, f);
  return f;
}

// Makes one digest for the whole list of revoked certificates, from entries like
// "0A:20240301000000;" in the order they are held, so a lost, changed or moved entry shows up
// without storing the list.
Fields crl_fields(const asn1::CertificateList& c) {
  const asn1::TBSCertList& t = c.tbsCertList;
  std::string listing;
  std::size_t count = 0;
  // The list is optional: when absent, the count is 0 and the digest is that of no octets.
  if (t.revokedCertificates) {
    for (const auto& r : *t.revokedCertificates)
      listing += minimal_hex(r.userCertificate.bytes) + ":" + utc_text(r.revocationDate) + ";";
    count = t.revokedCertificates->size();
  }
  Fields f{{"SigAlg", c.signatureAlgorithm.algorithm.text()},
           {"FnvTbs", fnv(t.raw.bytes)},
           {"FnvIssuer", fnv_of(t.issuer)},
           {"FnvSignature", fnv(c.signature.bytes)},
           {"ThisUpdate", utc_text(t.thisUpdate)},
           {"NextUpdate", t.nextUpdate ? utc_text(*t.nextUpdate) : "none"},
           {"Revoked", std::to_string(count)},
           {"RevokedFnv", fnv(Bytes(listing.begin(), listing.end()))}};
  f["Extensions"] = "";
  if (t.crlExtensions) add_extension_fields(*t.crlExtensions, f);
  return f;
}

// The expectation decides what is compared: a name it lacks is passed over, while a name it has
// and ours lacks is a failure. The checks do not stop at the first difference, so one run shows
// all of them for a file.
void expect_same_fields(const tk_test::VectorCase& expected, const Fields& ours) {
  static const char* const kNames[] = {
      "Version",      "Serial",    "SigAlg",    "FnvTbs",    "FnvIssuer",  "FnvSubject",
      "FnvSignature", "FnvSpki",   "NotBefore", "NotAfter",  "Extensions", "BasicConstraints",
      "KeyUsage",     "Ski",       "Aki",       "AkiSerial", "San",        "Eku",
      "Policies",     "CrlDp",     "Aia",       "CrlNumber", "ThisUpdate", "NextUpdate",
      "Revoked",      "RevokedFnv"};
  for (const char* name : kNames) {
    if (!expected.has(name)) continue;
    const auto it = ours.find(name);
    EXPECT_TRUE(it != ours.end() && it->second == expected.text(name))
        << name << ": ours " << (it != ours.end() ? it->second : "(none)") << ", cryptography's "
        << expected.text(name);
  }
}

// Each case is one block of one file. It must either be refused with the exact diagnostic listed,
// or decode and encode back to the same octets; fields are compared only for certificates and
// revocation lists that cryptography also reads.
TEST(PycaVectors, DecodeEncodeBackAndAgreeWithCryptography) {
  const std::string root = asn1_test::pyca_x509_root();
  if (root.empty()) GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  const auto cases = tk_test::load_vector_file(tk_test::data_path("asn1/pyca_x509.txt"));
  // Keeps a cut or empty expectation file from passing with nothing checked.
  ASSERT_GT(cases.size(), 700u);

  // Holds the blocks of each file already read, since cases that differ only in Index share a
  // file.
  std::map<std::string, std::vector<asn1_test::PemItem>> files;
  std::size_t decoded = 0, refused = 0;
  for (const auto& c : cases) {
    const std::string file = c.text("File");
    SCOPED_TRACE(file + " #" + c.text("Index"));
    auto it = files.find(file);
    if (it == files.end())
      it = files.emplace(file, asn1_test::pem_items(asn1_test::read_file(root + file))).first;
    // at() throws when the file has fewer blocks than the expectation says, which fails the test
    // instead of reading past the end.
    const auto& der = it->second.at(static_cast<std::size_t>(c.number("Index"))).der;
    const int pdu = static_cast<int>(c.number("Pdu"));

    Decoded d(pdu, der);
    const bool ok = c.text("Outcome") == "ok";
    // Files of kAcceptedAnyway go on to the decoding branch although Python refused them.
    if (!ok && kAcceptedAnyway.count(file) == 0) {
      ++refused;
      EXPECT_FALSE(d.ok());
      const auto expected = kRefused.find(file);
      // Stops here for a refusal not listed, since the next line reads through the iterator.
      ASSERT_NE(expected, kRefused.end()) << "refused, with " << d.diag();
      EXPECT_EQ(d.diag(), expected->second);
      continue;
    }
    ++decoded;
    ASSERT_TRUE(d.ok()) << d.diag();
    Bytes again;
    ASSERT_TRUE(d.encode(again));
    EXPECT_TRUE(again == der) << "encodes back to other bytes";
    // A file only we accept has no fields from Python to compare, so it ends after the round trip.
    if (!ok) continue;
    if (pdu == asn1::pdu::kCertificate) {
      expect_same_fields(c, certificate_fields(d.as<asn1::Certificate>()));
      // The raw octets kept with the certificate must be the whole input, header included.
      EXPECT_EQ(d.as<asn1::Certificate>().raw.bytes, der);
    } else if (pdu == asn1::pdu::kCertificateList) {
      expect_same_fields(c, crl_fields(d.as<asn1::CertificateList>()));
    }
  }
  EXPECT_EQ(refused, kRefused.size() + 1);  // the garbage file has two private-key blocks
  // Counts what passed through the decoding branch, so a run that mostly refused could not pass.
  EXPECT_GT(decoded, 700u);
}

// The precertificate file holds a TBSCertificate alone: it is one, with
// its own bytes kept for the signature.
TEST(PycaVectors, TbsCertificateAlone) {
  const std::string root = asn1_test::pyca_x509_root();
  if (root.empty()) GTEST_SKIP();
  const Bytes der = asn1_test::read_file(root + "cryptography-scts-tbs-precert.der");
  // The same file is in kRefused when read as a Certificate; here the PDU names the inner type and
  // decoding must succeed.
  Decoded d(asn1::pdu::kTBSCertificate, der);
  ASSERT_TRUE(d.ok()) << d.diag();
  EXPECT_EQ(d.as<asn1::TBSCertificate>().raw.bytes, der);
  Bytes again;
  ASSERT_TRUE(d.encode(again));
  EXPECT_EQ(again, der);
}

}  // namespace
