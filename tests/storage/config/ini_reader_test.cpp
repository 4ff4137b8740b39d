/*
 * Feeds small configuration texts to the ini reader and checks what arrives in the records. One
 * entry point, TI_GetSectionInfoFromIniContent, serves several record types: the mode argument
 * decides whether the output is the common configuration, a CA, a media list or the common path,
 * and it has to agree with the type passed. Plain value lists have a separate pair of calls to
 * read and free them. The tests use a bare certificate-manager context with no toolkit start, and
 * they free the texts and lists that the reader allocates.
 */
#include "storage/config/ini_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config_fixture.h"
#include "env/alloc.h"
#include "env/result.h"
#include "plat/system.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/media/cert_node.h"

namespace {

using tk_test::as_content;
using tk_test::BareCertMgr;

// Takes the text by value because the content view needs a writable buffer that lives through the
// call. The record starts zeroed, so a key that was not read shows as 0 or an empty text. The
// result code is handed out only on request.
T_CONFIG_COMMON read_config(std::string text, int* rc = nullptr) {
  BareCertMgr b;
  T_CONFIG_COMMON rec{};
  CSSM_DATA content = as_content(text);
  const int r =
      TI_GetSectionInfoFromIniContent(&b.cm, &content, "CONFIG_COMMON", T_INI_CONFIG, &rec);
  if (rc != nullptr) *rc = r;
  return rec;
}

TEST(IniReader, ShippedDefaults) {
  const T_CONFIG_COMMON rec =
      read_config(tk_test::read_text(tk_test::defaults_file("AxMOVRA.ini")));
  EXPECT_STREQ(rec.COMMON_PKITYPE, "NPKI");
  EXPECT_STREQ(rec.CMP_CAIP, "127.0.0.1");
  EXPECT_EQ(rec.CMP_CMPPORT, 4829);
  EXPECT_EQ(rec.PKCS_ENC_ALGORITHM, 10) << "SEED";
  EXPECT_EQ(rec.PKCS_SIGN_ISCONTENTINC, 1);
  EXPECT_EQ(rec.CV_PATHVALIDATIONOP, 1);
  // Keywords arrive as the codes of the keyword tables: 2 is CRLCHECK_CRL, and the 0 below is
  // CRL_CHECK_FULL.
  EXPECT_EQ(rec.CV_VALIDATIONMETHOD, 2);
  EXPECT_EQ(rec.CV_CRL_CHECKOP, 0);
  EXPECT_EQ(rec.CM_PRIKEY_ENCALG, 7) << "SHA-1 and SEED";
  EXPECT_STREQ(rec.CV_DEFAULT_CAKEY, "TESTCA");
  EXPECT_EQ(rec.SUBJECT_PWD_MINLEN, 8);
}

TEST(IniReader, ValuesAfterTheFirstEqualsSign) {
  const T_CONFIG_COMMON rec = read_config(
      "[APP_COMMON]\r\n"
      "CMP_CMPPORT = 4829\r\n"
      "CMP_CAIP=host \r\n"
      "CMP_CAVER\r\n"
      "CMP_KMCERTDN\n"
      "CV_POLICIES=\t1.2.3=4|5\n"
      "# CMP_DSIP=commented\n"
      "CMP_DSPORTX=77\n"
      "COMMON_ISNTCA=12abc\n"
      "PKCS_ENC_ALGORITHM=seed\n"
      "CV_CRL_CHECKOP=CRL_CHECK_NONE\n"
      "CMP_ISWTLSCERT=-3\n");
  // Blanks around the equals sign do not count: "CMP_CMPPORT = 4829" gives 4829.
  EXPECT_EQ(rec.CMP_CMPPORT, 4829);
  EXPECT_STREQ(rec.CMP_CAIP, "host ") << "trailing blanks stay";
  // A key without an equals sign has an empty value, which is 0 for a number and "" for a text, as
  // with CMP_KMCERTDN below.
  EXPECT_EQ(rec.CMP_CAVER, 0);
  EXPECT_STREQ(rec.CMP_KMCERTDN, "");
  // Only the first equals sign separates, so the one in "1.2.3=4|5" belongs to the value; the tab
  // before the value is dropped.
  EXPECT_STREQ(rec.CV_POLICIES, "1.2.3=4|5");
  EXPECT_STREQ(rec.CMP_DSIP, "");
  // CMP_DSPORTX is no key of its own, but the line begins with CMP_DSPORT and so sets that field
  // to 77.
  EXPECT_EQ(rec.CMP_DSPORT, 77) << "a line belongs to the key it begins with";
  // The number ends at the first character that is not a digit, so "12abc" reads as 12 and is no
  // error.
  EXPECT_EQ(rec.COMMON_ISNTCA, 12);
  EXPECT_EQ(rec.PKCS_ENC_ALGORITHM, -1) << "keywords compare exactly";
  EXPECT_EQ(rec.CV_CRL_CHECKOP, 2);
  EXPECT_EQ(rec.CMP_ISWTLSCERT, -3);
}

TEST(IniReader, TheCommonAreaEndsAfterNineSectionHeaders) {
  // Keys under a list section are read while fewer than nine common headers
  // came before it.
  const T_CONFIG_COMMON early =
      read_config("[APP_COMMON]\n[CA_LIST]\nCMP_CMPPORT=1\n[CMP_INFORM]\nCMP_CAVER=2\n");
  EXPECT_EQ(early.CMP_CMPPORT, 1);
  EXPECT_EQ(early.CMP_CAVER, 2);

  // Eight of the nine common headers; [NPH_USERINFO] in the text below is the ninth.
  std::string nine;
  for (const char* s : {"[APP_COMMON]", "[CMP_INFORM]", "[PKCS_INFORM]", "[CV_INFORM]",
                        "[OPP_INFORM]", "[CM_INFORM]", "[SUBJECT_INFORM]", "[3280_INPUT]"})
    nine += std::string(s) + "\n";
  const T_CONFIG_COMMON late = read_config(
      nine + "[CA_LIST]\nCMP_CMPPORT=1\n[NPH_USERINFO]\nCMP_CAVER=2\n[TESTCA]\nCMP_DSPORT=3\n");
  EXPECT_EQ(late.CMP_CMPPORT, 1) << "eight common headers so far";
  EXPECT_EQ(late.CMP_CAVER, 2);
  // [CA_LIST] did not count towards the nine, and [NPH_USERINFO] still had its own keys read.
  // [TESTCA] is the first header after the ninth, so CMP_DSPORT=3 is never reached.
  EXPECT_EQ(late.CMP_DSPORT, 0) << "the header after the ninth ends the reading";
}

TEST(IniReader, TooLongTextsLeaveTheField) {
  // The field has 2048 bytes, so 2047 characters and the terminator just fill it.
  const std::string policies(2047, '1');
  const T_CONFIG_COMMON fits = read_config("CV_POLICIES=" + policies + "\n");
  EXPECT_EQ(std::strlen(fits.CV_POLICIES), 2047u);
  // One character more than fits. The value is refused as a whole and the 1.2 read before it
  // stays; the 32 characters for the 32-byte COMMON_PKITYPE are refused in the same way.
  const T_CONFIG_COMMON over = read_config("CV_POLICIES=1.2\nCV_POLICIES=" + policies +
                                           "2\nCOMMON_PKITYPE=" + std::string(32, 'G') + "\n");
  EXPECT_STREQ(over.CV_POLICIES, "1.2") << "a cut policy list would name other policies";
  EXPECT_STREQ(over.COMMON_PKITYPE, "");
}

TEST(IniReader, BadArguments) {
  BareCertMgr b;
  T_CONFIG_COMMON rec{};
  std::string text = "CMP_CAVER=1";
  CSSM_DATA content = as_content(text);
  CSSM_DATA empty{};
  // Without a manager context there is nowhere to record an error, and the result is a bare -1 in
  // place of 70001.
  EXPECT_EQ(TI_GetSectionInfoFromIniContent(nullptr, &content, "CONFIG_COMMON", 1, &rec), -1);
  EXPECT_EQ(TI_GetSectionInfoFromIniContent(&b.cm, &empty, "CONFIG_COMMON", 1, &rec), 70001);
  EXPECT_EQ(TI_GetSectionInfoFromIniContent(&b.cm, &content, nullptr, 1, &rec), 70001);
  EXPECT_EQ(TI_GetSectionInfoFromIniContent(&b.cm, &content, "X", 1, nullptr), 70001);
  EXPECT_EQ(TI_GetSectionInfoFromIniContent(&b.cm, &content, "X", 9, &rec), 70001);
  // The error is stored in the context that owns the manager, which BareCertMgr links through
  // cm.owner.
  EXPECT_EQ(b.ctx->lastError, 70001);
}

TEST(IniReader, CaSection) {
  BareCertMgr b;
  // The wanted section stands between two others that also have a CA_KEY, so reading too early
  // would give "wrong" and reading too far would give B1.
  std::string text =
      "[Other]\nCA_KEY=wrong\n[Alpha]\nCA_KEY=A1\nCA_NAME=Alpha CA\nCA_DS_IP=ldap.alpha\n"
      "CA_DS_PORT=1389\nCA_DS_BASEDN=o=Alpha,c=KR\nCA_ISPUBLIC=1\nCA_DN=cn=Alpha\n"
      "[Beta]\nCA_KEY=B1\n";
  CSSM_DATA content = as_content(text);
  T_CA_RECORD rec{};
  ASSERT_EQ(TI_GetSectionInfoFromIniContent(&b.cm, &content, "Alpha", T_INI_CA, &rec), 0);
  EXPECT_STREQ(rec.caKey, "A1");
  EXPECT_STREQ(rec.caName, "Alpha CA");
  EXPECT_STREQ(rec.caDn, "cn=Alpha");
  // A text key missing from the section leaves a null pointer and not an empty string, so users of
  // the record must check before reading it.
  EXPECT_EQ(rec.ctlDn, nullptr);
  EXPECT_STREQ(rec.dsHost, "ldap.alpha");
  EXPECT_EQ(rec.dsPort, 1389);
  EXPECT_STREQ(rec.dsBaseDn, "o=Alpha,c=KR");
  EXPECT_EQ(rec.isPublic, 1);
  // The texts of a CA record are separate allocations, unlike the fixed fields of the common
  // record, and have to be freed through the manager.
  TI_FreeCaRecordTexts(&b.cm, &rec);
}

struct MediaRow {
  const char* name;
  int kind;
  int subKind;
  const char* path;
  int pathType;
};

// Compares the list node by node. The ASSERT stops at a list that is too short before the null
// node is used, and the last check finds one that is too long.
void expect_list(const T_MEDIA_NODE* head, std::initializer_list<MediaRow> rows) {
  const T_MEDIA_NODE* n = head;
  for (const MediaRow& r : rows) {
    ASSERT_NE(n, nullptr) << r.name;
    EXPECT_STREQ(n->name, r.name);
    EXPECT_EQ(n->kind, r.kind) << r.name;
    EXPECT_EQ(n->subKind, r.subKind) << r.name;
    if (r.path == nullptr)
      EXPECT_EQ(n->path, nullptr) << r.name;
    else
      EXPECT_STREQ(n->path, r.path) << r.name;
    EXPECT_EQ(n->pathType, r.pathType) << r.name;
    n = n->next;
  }
  EXPECT_EQ(n, nullptr);
}

T_MEDIA_NODE* read_media(BareCertMgr& b, std::string text, int mode, const char* section) {
  CSSM_DATA content = as_content(text);
  // The caller supplies the first node and the reader adds the others behind it. The tests free
  // the list from this node on with T_FreeMediaList, so it comes from the toolkit's allocator.
  auto* head = static_cast<T_MEDIA_NODE*>(T_Alloc(nullptr, 1, sizeof(T_MEDIA_NODE)));
  EXPECT_EQ(TI_GetSectionInfoFromIniContent(&b.cm, &content, section, mode, head), 0);
  return head;
}

bool g_wow64 = false;
bool fake_wow64() { return g_wow64; }

TEST(IniReader, MediaRecords) {
  plat::set_wow64_source(fake_wow64);
  BareCertMgr b;
  T_MEDIA_NODE* head = read_media(b,
                                  "[MEDIA_LIST]\n"
                                  "MID=REGISTRY\nMNAME=Reg\n"
                                  "MID=HARDDISK3\nMNAME=Disk3\nMPATH=C:\\x\n"
                                  "MID=SMARTCARD\nMID=USB\nMNAME=Token\n"
                                  "MID=HARDDISK\nMNAME=Disk\nMPATH=%SystemDrive%\\NPKI\n"
                                  "MPATHTYPE=CERTPATH_CATDNONLY\n"
                                  "MID=HARDDISK2\nMPATHTYPE=CERTPATH_CATCERTUSER\n"
                                  "MID=FLOPPYDISK\nMNAME=Floppy\nMPATH=%FLOPPYDRIVE%\\NPKI\n"
                                  "MID=CARD\nMNAME=Unknown\n"
                                  "[Next]\nMID=MSCSP\nMNAME=Late\n",
                                  T_INI_MEDIA, "MEDIA_LIST");
  // Four of the nine records before [Next] remain. HARDDISK3 needs WOW64, the first SMARTCARD and
  // HARDDISK2 have no MNAME, and CARD is no known medium. %SystemDrive% becomes C: and
  // %FLOPPYDRIVE% becomes nothing, leaving \NPKI without a drive. The registry entry gets path
  // type 2 although its record states none.
  expect_list(head, {{"Reg", 2, 14, nullptr, 2},
                     {"Token", 4, 4, nullptr, 0},
                     {"Disk", 1, 14, "C:\\NPKI", 1},
                     {"Floppy", 1, 1, "\\NPKI", 0}});
  T_FreeMediaList(&b.cm, head);

  g_wow64 = true;
  // With WOW64 on, HARDDISK3 is accepted. In a CA's own list a record without MPATHTYPE gets path
  // type 1, where the general list above gave the token 0.
  head = read_media(b, "[A.MEDIA_LIST]\nMID=HARDDISK3\nMNAME=Disk3\nMID=SMARTCARD\nMNAME=Card\n",
                    T_INI_CA_MEDIA, "A.MEDIA_LIST");
  expect_list(head, {{"Disk3", 1, 15, nullptr, 1}, {"Card", 3, 3, nullptr, 1}});
  T_FreeMediaList(&b.cm, head);
  plat::set_wow64_source(nullptr);
}

TEST(IniReader, CommonPath) {
  BareCertMgr b;
  std::string text = "[CONFIG_COMMON_PATH]\nMID=HARDDISK\nMPATH=%SYSTEMDRIVE%\\cfg\\AxMOVRA.ini\n";
  CSSM_DATA content = as_content(text);
  T_COMMON_PATH out{};
  ASSERT_EQ(TI_GetSectionInfoFromIniContent(&b.cm, &content, "CONFIG_COMMON_PATH",
                                            T_INI_COMMON_PATH, &out),
            0);
  // This is the kind that a hard-disk node has in a media list, not the medium code 14 that the
  // word HARDDISK stands for.
  EXPECT_EQ(out.kind, 1);
  // The variable is replaced in upper case here and in mixed case in the media list, so its
  // spelling does not matter.
  EXPECT_STREQ(out.path, "C:\\cfg\\AxMOVRA.ini");
}

TEST(IniReader, ListSections) {
  BareCertMgr b;
  std::string text = "[ca_list]\nCA1=Alpha\n# CA9=Hidden\nCA2= Beta\nCA3\n[Empty]\n[Alpha]\n";
  CSSM_DATA content = as_content(text);
  char** values = nullptr;
  int count = 0;
  // The section name is passed with its brackets here, unlike in the calls above, and it matches
  // [ca_list] whatever the case.
  ASSERT_EQ(TI_GetSectionValues(&b.cm, &content, "[CA_LIST]", &values, &count), 0);
  // The commented CA9 line is not counted, but CA3 without an equals sign is, with an empty value.
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(values[0], "Alpha");
  EXPECT_STREQ(values[1], "Beta");
  EXPECT_STREQ(values[2], "");
  // Needs the count that came with the array, so it has to run before values and count are used
  // for another read.
  TI_FreeSectionValues(&b.cm, values, count);
  EXPECT_EQ(TI_CountSectionLines(&b.cm, &content, "[CA_LIST]"), 3);
  // A section without lines gives the same code as a section that is missing, so a caller cannot
  // tell the two apart.
  EXPECT_EQ(TI_GetSectionValues(&b.cm, &content, "[Empty]", &values, &count), 40018);
  EXPECT_EQ(TI_GetSectionValues(&b.cm, &content, "[Missing]", &values, &count), 40018);
  EXPECT_EQ(TI_GetSectionValues(&b.cm, nullptr, "[CA_LIST]", &values, &count), 70001);
}

}  // namespace
