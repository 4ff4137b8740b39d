// Certificate-node lists: nodes made from certificates on a medium carry
// the texts the lists show and pass the key, organisation and class
// filters; deep copies, in-place heads and the finders (exact DNs, or
// prefixes only at an RDN boundary); the small certificate functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/x509/cert_text.h"
#include "media_fixture.h"
#include "pki_store.h"
#include "services/vid/vid.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/keys/keys_fixture.h"
#include "storage/media/cert_node.h"

namespace tk_test {
namespace {

// Owns the nodes hung on head: they are released through T_FreeCertList with cm, so the context
// must still be alive when the list goes out of scope. The calls under test receive &head and may
// replace it. Copying a NodeList would leave two owners of the same nodes.
struct NodeList {
  T_CERTMGR_CONTEXT* cm;
  T_CERT_NODE* head = nullptr;
  ~NodeList() { T_FreeCertList(cm, head); }
  // Gives the names in list order. A null name becomes "", since building a std::string from a
  // null pointer is undefined.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto* n = head; n != nullptr; n = n->next) out.push_back(n->name ? n->name : "");
    return out;
  }
};

// GoogleTest builds a new fixture for each test, so each starts with its own toolkit. The lists
// are locals of the test bodies and are therefore freed before toolkit_ is destroyed.
class CertNodes : public ::testing::Test {
 protected:
  T_CONTEXT* ctx() { return toolkit_.get(); }
  T_CERTMGR_CONTEXT* cm() { return toolkit_.cm(); }

  // Offers one file to the list and returns the toolkit's code. That code is 0 for a file the
  // filters drop as well, so callers have to look at list.head to learn whether a node was made.
  // The whole folder goes into the record's root path, with an empty user folder.
  int add(const std::string& folder, const std::string& file, int usage, int storeClass,
          int keyCheck, const char* org, NodeList& list) {
    T_MEDIA_INFO mi = file_record(folder, T_SCHEME_NPKI, "", file, 1);
    return TI_AddCertNodeFromMedium(cm(), &medium_, &mi, nullptr, usage, storeClass, keyCheck, org,
                                    &list.head);
  }

  StartedToolkit toolkit_;
  // Nodes keep the address of this member rather than a copy, so it has to outlive the lists.
  T_MEDIA_NODE medium_{};
};

TEST_F(CertNodes, NodesCarryTheDisplayTexts) {
  DriveFolder drive;
  copy_user_set(ctx(), "user01", drive.path("u1"));
  put_file(drive.path("nocn\\signCert.der"), file_bytes(data_path("storage/media/no-cn-sign.der")));
  NodeList list{cm()};
  ASSERT_EQ(add(drive.path("u1"), "signCert.der", 3, T_CLASS_OWN, 0, nullptr, list), 0);
  ASSERT_EQ(add(drive.path("u1"), "kmCert.der", 4, T_CLASS_OWN, 0, nullptr, list), 0);
  ASSERT_EQ(add(drive.path("nocn"), "signCert.der", 3, T_CLASS_OWN, 0, nullptr, list), 0);
  // The names come out in the order of the three add calls, which shows that new nodes go to the
  // tail. The last certificate has no common name, and its node still gets a name to show.
  ASSERT_EQ(list.names(),
            (std::vector<std::string>{"TestUser01()0061234567890101",
                                      "TestUser01()0061234567890101", "NONAME UNIT"}));
  const T_CERT_NODE& n = *list.head;
  EXPECT_STREQ(n.subjectDn, pki_user("user01")["dn"].text().c_str());
  EXPECT_STREQ(n.caOrg, "yessign");
  EXPECT_STREQ(n.validFrom, "2025-03-01 09:00:00");
  EXPECT_STREQ(n.validTo, "2044-01-01 09:00:00");
  EXPECT_STREQ(n.policyOids, "1.2.410.200005.1.1.1");
  EXPECT_EQ(n.storeClass, T_CLASS_OWN);
  EXPECT_EQ(std::string(n.folder), drive.path("u1"));
  EXPECT_STREQ(n.fileName, "signCert.der");
  EXPECT_EQ(n.medium, &medium_);
  // Following next twice is sound because the assertion on names() above has already proved that
  // there are three nodes.
  EXPECT_STREQ(n.next->next->caOrg, "yessign");
}

TEST_F(CertNodes, KeyOrganisationAndClassFilters) {
  DriveFolder drive;
  copy_user_set(ctx(), "user01", drive.path("full"));
  // Only the signing certificate is copied here, without its key, so "half" is the folder where a
  // key check finds nothing.
  copy_user_set(ctx(), "user03", drive.path("half"), {"sign"}, /*withKeys=*/false);
  for (const char* ca : {"npki-root", "yessign-ca"})
    put_file(drive.path(std::string("ca\\") + ca + ".der"),
             pki_bytes(ctx(), std::string("certs/") + ca + ".der"));
  // With keyCheck 1 the class decides what the check means: T_CLASS_OWN needs a key beside the
  // certificate, T_CLASS_OTHER needs it to be absent. So "half" is dropped for the first and kept
  // for the second, and "full" the other way round. The organisation is compared without regard to
  // case: "YESSIGN" accepts a certificate whose caOrg is "yessign".
  struct Case {
    const char* folder;
    const char* file;
    int storeClass, keyCheck;
    const char* org;
    bool kept;
  } cases[] = {
      {"full", "signCert.der", T_CLASS_OWN, 1, nullptr, true},
      {"half", "signCert.der", T_CLASS_OWN, 1, nullptr, false},  // no key beside it
      {"half", "signCert.der", T_CLASS_OWN, 0, nullptr, true},
      {"half", "signCert.der", T_CLASS_OTHER, 1, nullptr, true},
      {"full", "signCert.der", T_CLASS_OTHER, 1, nullptr, false},  // its key is there
      {"full", "signCert.der", T_CLASS_OWN, 0, "YESSIGN", true},
      {"full", "signCert.der", T_CLASS_OWN, 0, "TRAVO", false},
      {"ca", "npki-root.der", T_CLASS_ROOT, 0, nullptr, true},
      {"ca", "yessign-ca.der", T_CLASS_ROOT, 0, nullptr, false},
      {"ca", "yessign-ca.der", T_CLASS_CA, 0, nullptr, true},
      {"ca", "npki-root.der", T_CLASS_CA, 0, nullptr, false},
      {"full", "signCert.der", T_CLASS_CA, 0, nullptr, false},
      {"full", "signCert.der", T_CLASS_ANY, 0, nullptr, true},
      {"full", "missing.der", T_CLASS_ANY, 0, nullptr, false},
      {"full", "signPri.key", T_CLASS_ANY, 0, nullptr, false},  // no certificate
  };
  for (const auto& c : cases) {
    // A new list for each case, so a non-null head can only come from this case's call.
    NodeList list{cm()};
    const std::string where = std::string(c.folder) + "\\" + c.file + " class " +
                              std::to_string(c.storeClass) + " check " + std::to_string(c.keyCheck);
    // A leftover error value, so that the 0 expected below proves the call resets lastError even
    // when it adds nothing.
    ctx()->lastError = 777;
    EXPECT_EQ(add(drive.path(c.folder), c.file, 3, c.storeClass, c.keyCheck, c.org, list), 0)
        << where;
    EXPECT_EQ(ctx()->lastError, 0) << where;
    EXPECT_EQ(list.head != nullptr, c.kept) << where;
  }
}

// The key check has to find the key in this folder layout, where the DN is passed as the user
// folder. The node must afterwards still name the certificate file, "_sig.cer" ending included.
TEST_F(CertNodes, KeyCheckOnGovernmentLayoutKeepsTheFileName) {
  DriveFolder drive;
  copy_user_set(ctx(), "gpki01", drive.path("GPKI\\Certificate\\class2"));
  const std::string dn = pki_user("gpki01")["dn"].text();
  T_MEDIA_INFO mi = file_record(drive.path("GPKI\\Certificate\\class2"), T_SCHEME_GPKI, dn,
                                "001TestPerson001_sig.cer", 1);
  NodeList list{cm()};
  ASSERT_EQ(TI_AddCertNodeFromMedium(cm(), &medium_, &mi, nullptr, 3, T_CLASS_OWN, 1, nullptr,
                                     &list.head),
            0);
  ASSERT_NE(list.head, nullptr);
  EXPECT_STREQ(list.head->fileName, "001TestPerson001_sig.cer");
  EXPECT_STREQ(list.head->name, "001TestPerson001");
}

TEST_F(CertNodes, TokenNodesKeepEndEntitiesWithTheirKeyIdentifier) {
  NodeList list{cm()};
  T_MEDIA_INFO mi{};
  mi.mediaKind = 6;
  // Three certificates are offered and each call succeeds, but only the user certificate becomes a
  // node; the CA and the root are skipped silently.
  for (const char* cert : {"user01-sign", "yessign-ca", "npki-root"}) {
    const Bytes der = pki_bytes(ctx(), std::string("certs/") + cert + ".der");
    CSSM_DATA d = data_of(der);
    ASSERT_EQ(TI_AddTokenCertNode(cm(), &medium_, &mi, &d, T_CLASS_OWN, &list.head), 0);
  }
  // Bytes that do not parse are skipped in the same way: the result is 0 and the list stays at one
  // node.
  const Bytes junk = bytes_of("not a certificate at all, but thirty bytes long");
  CSSM_DATA j = data_of(junk);
  ASSERT_EQ(TI_AddTokenCertNode(cm(), &medium_, &mi, &j, T_CLASS_OWN, &list.head), 0);
  ASSERT_EQ(list.names(), std::vector<std::string>{"TestUser01()0061234567890101"});
  T_CERT_TEXT_INFO info{};
  const Bytes der = pki_bytes(ctx(), "certs/user01-sign.der");
  CSSM_DATA d = data_of(der);
  ASSERT_EQ(T_GetCertTextInfo(ctx(), &d, &info), 0);
  // Checked before the comparison, because two empty identifiers would also be equal.
  EXPECT_STRNE(list.head->keyId, "");
  EXPECT_STREQ(list.head->keyId, info.subjectKeyId);
}

// Builds a source node for TI_AppendCertNode. The four pointers refer to the caller's buffers,
// which must live until the append has made its copies; validTo and holderName are copied into the
// node's own arrays.
T_CERT_NODE node(char* dn, char* name, char* org, const char* validTo, char* folder,
                 const char* holder) {
  T_CERT_NODE n{};
  n.subjectDn = dn;
  n.name = name;
  n.caOrg = org;
  n.folder = folder;
  // std::string::copy writes no terminator. The zeroed node supplies it, and the limit of size
  // minus one keeps that last byte free.
  std::string(validTo).copy(n.validTo, sizeof n.validTo - 1);
  std::string(holder).copy(n.holderName, sizeof n.holderName - 1);
  return n;
}

TEST_F(CertNodes, AppendCopiesDeeplyAndFillsAnEmptyHead) {
  std::string dn = "cn=A,o=B,c=KR", name = "A", org = "B", folder = "C:\\f";
  T_CERT_NODE src =
      node(dn.data(), name.data(), org.data(), "2030-01-01 00:00:00", folder.data(), "");
  NodeList list{cm()};
  // Allocated with T_Alloc because the list's destructor hands it to T_FreeCertList. A zeroed node
  // counts as an empty head.
  list.head = static_cast<T_CERT_NODE*>(T_Alloc(ctx(), 1, sizeof(T_CERT_NODE)));
  *list.head = T_CERT_NODE{};
  T_CERT_NODE* const head = list.head;
  ASSERT_EQ(TI_AppendCertNode(cm(), &src, &list.head), 0);
  EXPECT_EQ(list.head, head);  // filled in place
  EXPECT_EQ(list.head->next, nullptr);
  // The head is filled by now, so the second append has to create a node behind it.
  ASSERT_EQ(TI_AppendCertNode(cm(), &src, &list.head), 0);
  // Changes the source after the append: index 3 is the "A" of "cn=A". The copy must still read
  // "cn=A".
  dn[3] = 'Z';
  EXPECT_STREQ(list.head->next->subjectDn, "cn=A,o=B,c=KR");
  EXPECT_NE(list.head->next->subjectDn, dn.data());
  T_CERT_NODE noDn = src;
  // A null and an empty subject DN are both refused with 70001, as is a null list address.
  noDn.subjectDn = nullptr;
  EXPECT_EQ(TI_AppendCertNode(cm(), &noDn, &list.head), 70001);
  std::string empty;
  noDn.subjectDn = empty.data();
  EXPECT_EQ(TI_AppendCertNode(cm(), &noDn, &list.head), 70001);
  EXPECT_EQ(TI_AppendCertNode(cm(), &src, nullptr), 70001);
}

TEST_F(CertNodes, Finders) {
  // Four texts for each node: DN, name, organisation, folder. Node i starts at i * 4, so the third
  // uses entries 8 to 11.
  std::vector<std::string> texts = {"cn=Hong,ou=x,o=y,c=kr", "Hong", "y",  "C:\\a",
                                    "CN=KIM,O=AB,C=KR",      "KIM",  "AB", "C:\\b",
                                    "CN=KIM,O=A,C=KR",       "KIM",  "A",  "C:\\c"};
  NodeList list{cm()};
  const char* holders[] = {"홍길동", "", "Kim Real"};
  const char* validTo[] = {"2030-01-01 09:00:00", "2031-01-01 09:00:00", "2031-01-01 09:00:00"};
  for (int i = 0; i < 3; ++i) {
    T_CERT_NODE n = node(texts[i * 4].data(), texts[i * 4 + 1].data(), texts[i * 4 + 2].data(),
                         validTo[i], texts[i * 4 + 3].data(), holders[i]);
    ASSERT_EQ(TI_AppendCertNode(cm(), &n, &list.head), 0);
  }
  T_CERT_NODE* hong = list.head;
  T_CERT_NODE* kimAb = hong->next;
  T_CERT_NODE* kimA = kimAb->next;
  // A partial DN matches only where the next character starts a new part. "CN=KIM,O=A" passes over
  // kimAb, where "B" follows, and finds kimA, where a comma follows. "CN=KIM" fits both, and the
  // first in the list wins. Case is ignored throughout.
  struct ByDn {
    const char* dn;
    T_CERT_NODE* want;
  } byDn[] = {{"CN=HONG", hong},
              {"cn=hong,OU=X", hong},
              {"CN=HON", nullptr},
              {"CN=KIM,O=A", kimA},
              {"cn=kim,o=ab", kimAb},
              {"CN=KIM,O=A,C=KR", kimA},
              {"CN=KIM,O=A,C=KRX", nullptr},
              {"CN=KIM", kimAb}};
  for (const auto& c : byDn) EXPECT_EQ(T_FindCertNodeByDn(ctx(), c.dn, list.head), c.want) << c.dn;

  // With a folder the DN must match in full, apart from case, and the folder must match too; the
  // prefix accepted above finds nothing here.
  EXPECT_EQ(T_FindCertNodeByDnAndFolder(ctx(), "cn=kim,o=a,c=kr", "C:\\c", list.head), kimA);
  EXPECT_EQ(T_FindCertNodeByDnAndFolder(ctx(), "cn=kim,o=a,c=kr", "C:\\b", list.head), nullptr);
  EXPECT_EQ(T_FindCertNodeByDnAndFolder(ctx(), "CN=KIM,O=A", "C:\\c", list.head), nullptr);

  // This finder searches the holder name, not the display name: "Kim" finds nothing although two
  // nodes are named "KIM". The whole name has to match, ignoring case.
  EXPECT_EQ(T_FindCertNodeByName(ctx(), "KIM REAL", list.head), kimA);
  EXPECT_EQ(T_FindCertNodeByName(ctx(), "홍길동", list.head), hong);
  EXPECT_EQ(T_FindCertNodeByName(ctx(), "Kim", list.head), nullptr);

  // The second text may match either the expiry time or the folder. An empty organisation accepts
  // any, a given one must match whole but in any case: "a" selects "A" and not "AB". A non-null
  // validTo narrows the result further.
  struct Row {
    const char *name, *validToOrFolder, *caOrg, *validTo;
    T_CERT_NODE* want;
  } rows[] = {
      {"KIM", "2031-01-01 09:00:00", "a", nullptr, kimA},
      {"KIM", "2031-01-01 09:00:00", "", nullptr, kimAb},  // any organisation
      {"KIM", "C:\\c", "", nullptr, kimA},
      {"KIM", "C:\\c", "", "2031-01-01 09:00:00", kimA},
      {"KIM", "C:\\c", "", "2030-01-01 09:00:00", nullptr},
      {"Kim", "C:\\c", "", nullptr, nullptr},  // names are exact
      {"Hong", "2030-01-01 09:00:00", "Y", nullptr, hong},
  };
  for (const auto& r : rows)
    EXPECT_EQ(T_FindCertNode(ctx(), r.name, r.validToOrFolder, r.caOrg, r.validTo, list.head),
              r.want)
        << r.name << " " << r.validToOrFolder << " " << r.caOrg;

  // A null result alone is ambiguous, so lastError tells the cases apart: 70001 for an empty DN or
  // a null list, 0 for a search that found nothing.
  EXPECT_EQ(T_FindCertNodeByDn(ctx(), "", list.head), nullptr);
  EXPECT_EQ(ctx()->lastError, 70001);
  EXPECT_EQ(T_FindCertNodeByName(ctx(), "x", nullptr), nullptr);
  EXPECT_EQ(ctx()->lastError, 70001);
  EXPECT_EQ(T_FindCertNodeByDn(ctx(), "CN=NOBODY", list.head), nullptr);
  EXPECT_EQ(ctx()->lastError, 0);
}

TEST_F(CertNodes, CertificateFunctions) {
  struct Class {
    const char* cert;
    int want;
  } classes[] = {
      {"npki-root", 0}, {"gpki-root", 0}, {"yessign-ca", 1}, {"gpki-ca", 1}, {"user01-sign", 2}};
  for (const auto& c : classes) {
    const Bytes der = pki_bytes(ctx(), std::string("certs/") + c.cert + ".der");
    CSSM_DATA d = data_of(der);
    T_CERT_TEXT_INFO info{};
    ASSERT_EQ(T_GetCertTextInfo(ctx(), &d, &info), 0);
    // Starts at -1 because 0 is a real answer, the one for roots; an output left unwritten would
    // otherwise pass.
    int cls = -1;
    ASSERT_EQ(T_GetCertStoreClass(cm(), &info, &cls), 0);
    EXPECT_EQ(cls, c.want) << c.cert;
  }
  int cls = 0;
  EXPECT_EQ(T_GetCertStoreClass(cm(), nullptr, &cls), 70001);

  // The results 3 and 4 are the usage values given to add for signCert.der and kmCert.der.
  int usage = 0;
  ASSERT_EQ(T_GetKeyUsageKind(ctx(), "digitalSignature,nonRepudiation", &usage), 0);
  EXPECT_EQ(usage, 3);
  ASSERT_EQ(T_GetKeyUsageKind(ctx(), "keyEncipherment", &usage), 0);
  EXPECT_EQ(usage, 4);
  EXPECT_EQ(T_GetKeyUsageKind(ctx(), "", &usage), 70001);

  // The order and the error share one return value: -1, 1 or 0 for a comparison, 70001 for a null
  // text or one without its time part. Testing only for "greater than 0" would take an error for
  // "later".
  EXPECT_EQ(T_CompareTimeText(ctx(), "2025-03-01 09:00:00", "2044-01-01 09:00:00"), -1);
  EXPECT_EQ(T_CompareTimeText(ctx(), "2044-01-01 09:00:00", "2025-03-01 09:00:00"), 1);
  EXPECT_EQ(T_CompareTimeText(ctx(), "2044-01-01 09:00:00", "2044-01-01 09:00:00"), 0);
  EXPECT_EQ(T_CompareTimeText(ctx(), "2044-01-01", "2044-01-01 09:00:00"), 70001);
  EXPECT_EQ(T_CompareTimeText(ctx(), nullptr, "2044-01-01 09:00:00"), 70001);

  const Bytes der = pki_bytes(ctx(), "certs/user11-sign.der");
  CSSM_DATA d = data_of(der);
  int code = 0, curve = 0;
  ASSERT_EQ(T_GetCertAlgorithm(ctx(), &d, 1, &code, &curve, nullptr), 0);
  EXPECT_EQ(code, 9);  // KCDSA
}

// Stands in for the real reader. The name depends on the certificate's length, so finding it in a
// node also shows that the reader was given certificate data.
int fake_holder_reader(T_CONTEXT*, const CSSM_DATA* cert, char* name) {
  std::strcpy(name, cert->Length > 0 ? "Holder Of It" : "");
  return 0;
}

TEST_F(CertNodes, HolderNamesComeFromTheInstalledReader) {
  DriveFolder drive;
  copy_user_set(ctx(), "user01", drive.path("u1"), {"sign"});
  // The same certificate goes into three lists, which differ only in the reader installed at the
  // time. The first is filled before any change and so shows what starting the toolkit sets up.
  NodeList started{cm()}, without{cm()}, with{cm()};
  ASSERT_EQ(add(drive.path("u1"), "signCert.der", 3, T_CLASS_ANY, 0, nullptr, started), 0);
  TI_SetHolderNameReader(nullptr);
  ASSERT_EQ(add(drive.path("u1"), "signCert.der", 3, T_CLASS_ANY, 0, nullptr, without), 0);
  TI_SetHolderNameReader(fake_holder_reader);
  ASSERT_EQ(add(drive.path("u1"), "signCert.der", 3, T_CLASS_ANY, 0, nullptr, with), 0);
  // The setter takes no context, so the reader is not tied to this fixture's toolkit; the real one
  // is put back before the nodes are examined.
  TI_SetHolderNameReader(&T_GetRealNameFromCert);
  ASSERT_TRUE(started.head && without.head && with.head);
  // Without a reader the node is still made, just with an empty holder name.
  EXPECT_STREQ(without.head->holderName, "");
  EXPECT_STREQ(with.head->holderName, "Holder Of It");

  // The started toolkit reads the real name of the identity data.
  const Bytes der = pki_bytes(ctx(), "certs/user01-sign.der");
  const CSSM_DATA d = data_of(der);
  char realName[T_REAL_NAME_SIZE] = {};
  ASSERT_EQ(T_GetRealNameFromCert(ctx(), &d, realName), 0);
  // Rules out an empty name, which would let the comparison below pass without any reader having
  // worked.
  EXPECT_STRNE(realName, "");
  EXPECT_STREQ(started.head->holderName, realName);
}

}  // namespace
}  // namespace tk_test
