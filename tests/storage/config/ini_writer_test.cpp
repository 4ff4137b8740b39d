/*
 * Checks the writer that puts a configuration record back into an INI file. The tests prepare a
 * text in a temporary folder, take a record either from the INI reader or from a zeroed struct,
 * pass it to TI_WriteConfigFile and compare the resulting text. The golden test also reads the
 * file again, so that reader and writer are held to the same keywords and line rules. The writer
 * edits a file that already exists, and the last test pins what happens when there is none.
 */
#include "storage/config/config_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config_fixture.h"
#include "env/result.h"
#include "storage/config/config_common.h"
#include "storage/config/ini_reader.h"

namespace {

using tk_test::BareCertMgr;

// The text stays in a named local until the reader returns, because content is built from it. The
// record starts zeroed and is returned even when the read fails, so a failure is reported here and
// the calling test goes on.
T_CONFIG_COMMON read_file_record(BareCertMgr& b, const std::string& path) {
  std::string text = tk_test::read_text(path);
  CSSM_DATA content = tk_test::as_content(text);
  T_CONFIG_COMMON rec{};
  EXPECT_EQ(TI_GetSectionInfoFromIniContent(&b.cm, &content, "CONFIG_COMMON", T_INI_CONFIG, &rec),
            0);
  return rec;
}

// Golden files: read, change, write, compare byte for byte. The expected file
// keeps comments, unknown keys and list sections in their order, drops empty
// lines and COMMON_APP_PATH, rewrites key lines (in any case) with the
// record's values, leaves the unknown cipher's line, adds the missing keys
// inside their sections and the missing sections at the end.
TEST(IniWriter, GoldenRewrite) {
  BareCertMgr b;
  tk_test::TempDir dir;
  const std::string path = dir.file("AxMOVRA.ini");
  ASSERT_TRUE(
      tk_test::write_text(path, tk_test::read_text(tk_test::config_data("write_input.ini"))));
  T_CONFIG_COMMON rec = read_file_record(b, path);
  EXPECT_EQ(rec.PKCS_ENC_ALGORITHM, -1) << "ARIA has no keyword";
  std::strcpy(rec.CMP_CAIP, "ca.example");
  rec.CMP_CMPPORT = 4830;
  rec.COMMON_ISNTCA = 1;
  rec.CM_PRIKEY_ENCALG = 23;
  // Method 0 has no keyword of its own. It is written as the CRL keyword, which is why the record
  // read back below holds 2 and not 0.
  rec.CV_VALIDATIONMETHOD = 0;
  // A line break inside a value must end the value. If it reached the file, the rest would become
  // a CMP_CAIP line of its own and could replace the address set above.
  std::strcpy(rec.CV_ARLDN, "cn=ARL\r\nCMP_CAIP=planted");
  std::strcpy(rec.SUBJECT_DEFAULT_MEDIA, "HARDDISK");
  rec.INITIAL_EXPLICIT_POLICY = 1;

  ASSERT_EQ(TI_WriteConfigFile(b.ctx.get(), path.c_str(), &rec), 0);
  EXPECT_EQ(tk_test::read_text(path),
            tk_test::read_text(tk_test::config_data("write_expected.ini")));

  // Read back, the record is the same, and the planted line stayed a value.
  const T_CONFIG_COMMON again = read_file_record(b, path);
  EXPECT_STREQ(again.CMP_CAIP, "ca.example");
  EXPECT_STREQ(again.CV_ARLDN, "cn=ARL");
  EXPECT_EQ(again.CM_PRIKEY_ENCALG, 23);
  EXPECT_EQ(again.CV_VALIDATIONMETHOD, 2);
  EXPECT_EQ(again.INITIAL_EXPLICIT_POLICY, 1);
  EXPECT_STREQ(again.SUBJECT_DEFAULT_MEDIA, "HARDDISK");
}

TEST(IniWriter, DefaultsRoundTripUnchanged) {
  BareCertMgr b;
  tk_test::ToolkitFolder folder;
  const std::string path = folder.file("AxMOVRA.ini");
  const std::string before = tk_test::read_text(path);
  const T_CONFIG_COMMON rec = read_file_record(b, path);
  ASSERT_EQ(TI_WriteConfigFile(b.ctx.get(), path.c_str(), &rec), 0);
  EXPECT_EQ(tk_test::read_text(path), before) << "the shipped file is in the writer's own form";
}

// Rows hold numbers and the lines they must become. Numbers without a keyword fall back: method 5
// is written like 2, and CRL check 7 is written like 0. The input lines end in LF and the expected
// ones in CRLF, so the line ends are rewritten as well.
TEST(IniWriter, KeywordTexts) {
  BareCertMgr b;
  tk_test::TempDir dir;
  const std::string path = dir.file("a.ini");
  const struct {
    int cipher, method, crl, pbe;
    const char* expected;
  } rows[] = {
      {0, 1, 1, 2,
       "PKCS_ENC_ALGORITHM=DES\r\nCV_VALIDATIONMETHOD=CRLCHECK_OCSP\r\n"
       "CV_CRL_CHECKOP=CRL_CHECK_USERONLY\r\nCM_PRIKEY_ENCALG=PBE_ENCALGO_MD2DES\r\n"},
      {1, 2, 2, 7,
       "PKCS_ENC_ALGORITHM=3DES\r\nCV_VALIDATIONMETHOD=CRLCHECK_CRL\r\n"
       "CV_CRL_CHECKOP=CRL_CHECK_NONE\r\nCM_PRIKEY_ENCALG=PBE_ENCALGO_SHA1SEED\r\n"},
      {15, 5, 0, 23,
       "PKCS_ENC_ALGORITHM=NEAT\r\nCV_VALIDATIONMETHOD=CRLCHECK_CRL\r\n"
       "CV_CRL_CHECKOP=CRL_CHECK_FULL\r\nCM_PRIKEY_ENCALG=PBE2_AriaCbc_CBC\r\n"},
      {16, 1, 7, 16,
       "PKCS_ENC_ALGORITHM=SEED\r\nCV_VALIDATIONMETHOD=CRLCHECK_OCSP\r\n"
       "CV_CRL_CHECKOP=CRL_CHECK_FULL\r\nCM_PRIKEY_ENCALG=PBE2_ENCALGO_SHA1DESEDE\r\n"},
  };
  for (const auto& r : rows) {
    ASSERT_TRUE(tk_test::write_text(path,
                                    "PKCS_ENC_ALGORITHM=SEED\nCV_VALIDATIONMETHOD=x\n"
                                    "CV_CRL_CHECKOP=x\nCM_PRIKEY_ENCALG=x\n"));
    T_CONFIG_COMMON rec{};
    rec.PKCS_ENC_ALGORITHM = r.cipher;
    rec.CV_VALIDATIONMETHOD = r.method;
    rec.CV_CRL_CHECKOP = r.crl;
    rec.CM_PRIKEY_ENCALG = r.pbe;
    ASSERT_EQ(TI_WriteConfigFile(b.ctx.get(), path.c_str(), &rec), 0);
    const std::string text = tk_test::read_text(path);
    // Compares just the start of the file, since the writer appends the keys and sections that the
    // four-line input lacks.
    EXPECT_EQ(text.substr(0, std::strlen(r.expected)), r.expected) << r.cipher;
  }
}

// A failed read of the old file must end the call before anything is written, otherwise a mistyped
// path would leave a new file behind.
TEST(IniWriter, UnreadableFileIsNotCreated) {
  BareCertMgr b;
  tk_test::TempDir dir;
  const std::string path = dir.file("missing.ini");
  T_CONFIG_COMMON rec{};
  EXPECT_NE(TI_WriteConfigFile(b.ctx.get(), path.c_str(), &rec), 0);
  EXPECT_FALSE(plat::file_exists(path));
}

}  // namespace
