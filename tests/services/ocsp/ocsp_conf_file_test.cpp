// "OCSP.conf" as the settings dialog reads and rewrites it: golden files
// read, changed, written and compared byte for byte; the ".bak" copy; and
// the OCSP client reading what the writer wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/file.h"
#include "services/ocsp/ocsp_conf.h"
#include "services/ocsp/ocsp_conf_file.h"
#include "services/validate/server_lists.h"
#include "storage/config/verify_context.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"

namespace {

using tk::ocsp::ConfFile;
using tk::ocsp::ConfServer;

// Any failure to read gives the text "<missing>", so a test can compare an absent file with the
// same EXPECT_EQ it uses for content.
std::string read(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (plat::read_file(path, bytes) != plat::FileStatus::ok) return "<missing>";
  return std::string(bytes.begin(), bytes.end());
}
bool write(const std::string& path, const std::string& text) {
  return plat::write_file(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}) ==
         plat::FileStatus::ok;
}
std::string golden(const std::string& name) {
  return read(tk_test::data_path("control/ocsp/" + name));
}

TEST(OcspConfFile, ReadsSettingsAndEveryEntry) {
  const ConfFile conf = tk::ocsp::parse_conf_file(golden("input.conf"));
  EXPECT_EQ(conf.method, "OCSP");
  EXPECT_EQ(conf.signing, "FALSE") << "blank-prefixed lines are comments; blanks after go";
  EXPECT_EQ(conf.protocol, "TCPIP");
  EXPECT_EQ(conf.httpMethod, "GET") << "'$' lines are comments";
  EXPECT_EQ(conf.yessign, "NO");
  EXPECT_EQ(conf.defaultServer, (ConfServer{"Default", "10.0.0.1", "8080", "/ocsp"}));
  // The order in the file is kept: the long-host entry comes first and crosscert second, which the
  // edit test relies on when it changes servers[1].
  ASSERT_EQ(conf.servers.size(), 2u);
  EXPECT_EQ(conf.servers[0].ip.size(), 96u) << "a long host is read whole";
  EXPECT_EQ(conf.servers[1], (ConfServer{"crosscert", "10.0.0.2", "8090", "/ocsp"}));

  // The tab makes the second line a comment, although its text would otherwise be a server entry,
  // and Other is no known key. Comparing whole ConfFile values shows that none of the three lines
  // leaves a trace.
  const std::string noise = "# c\r\n\tOcspServerInfo = x|y|z|w|\r\nOther = 1\r\n";
  EXPECT_EQ(tk::ocsp::parse_conf_file(noise + golden("input.conf")), conf);
}

TEST(OcspConfFile, ReadChangeWriteMatchesTheGoldenFile) {
  tk_test::TempDir dir;
  const std::string path = dir.file("OCSP.conf");
  ASSERT_TRUE(write(path, golden("input.conf")));
  tk_test::ContextPtr ctx = tk_test::open_context();
  ConfFile conf;
  ASSERT_TRUE(tk::ocsp::read_conf_file(ctx.get(), path.c_str(), &conf));
  // One entry is changed in place, one is appended and one setting is switched. All else must pass
  // through reading and writing untouched, or the golden comparison fails.
  conf.servers[1].ip = "10.0.0.9";
  conf.servers.push_back({"signkorea", "ocsp.signkorea.example", "8443", "/"});
  conf.yessign = "YES";
  ASSERT_EQ(tk::ocsp::write_conf_file(ctx.get(), path.c_str(), conf), 0);
  EXPECT_EQ(read(path), golden("edited.conf"));
  // The copy holds the bytes from before the write. This has to be checked here, because the
  // second write below replaces it.
  EXPECT_EQ(read(path + ".bak"), golden("input.conf"));

  ConfFile again;
  ASSERT_TRUE(tk::ocsp::read_conf_file(ctx.get(), path.c_str(), &again));
  EXPECT_EQ(again, conf) << "the written file reads back the same";
  // Writing unchanged settings still renews the copy, so the ".bak" now equals the file itself and
  // the input.conf text is gone.
  ASSERT_EQ(tk::ocsp::write_conf_file(ctx.get(), path.c_str(), again), 0);
  EXPECT_EQ(read(path), golden("edited.conf"));
  EXPECT_EQ(read(path + ".bak"), golden("edited.conf")) << "only the previous version is kept";
}

TEST(OcspConfFile, NoValueAddsALineOrAField) {
  ConfFile conf;
  // Line breaks are dropped from a value when it is written, so this one stays on a single line
  // and reads back as "OCSPSignBool = TRUE", while signing stays empty.
  conf.method = "OCSP\r\nSignBool = TRUE";
  // A bar separates the fields of an entry, so bars inside a value are dropped too: "a|b" becomes
  // "ab", and the host loses its line break and three bars. The equals sign and inner blanks
  // survive.
  conf.servers.push_back({"a|b", "host\nDefServerInfo = x|y|1|z", "80", "/p"});
  const ConfFile back = tk::ocsp::parse_conf_file(tk::ocsp::render_conf_file(conf));
  EXPECT_EQ(back.method, "OCSPSignBool = TRUE");
  EXPECT_EQ(back.signing, "");
  ASSERT_EQ(back.servers.size(), 1u);
  EXPECT_EQ(back.servers[0], (ConfServer{"ab", "hostDefServerInfo = xy1z", "80", "/p"}));
  EXPECT_EQ(back.defaultServer, ConfServer{});
}

TEST(OcspConfFile, MissingFile) {
  tk_test::TempDir dir;
  tk_test::ContextPtr ctx = tk_test::open_context();
  ConfFile conf;
  // A value is set beforehand so that the comparison with ConfFile{} proves a failed read clears
  // the output instead of leaving old settings in it.
  conf.method = "x";
  EXPECT_FALSE(tk::ocsp::read_conf_file(ctx.get(), dir.file("none.conf").c_str(), &conf));
  EXPECT_EQ(conf, ConfFile{});
  conf.method = "CRL";
  ASSERT_EQ(tk::ocsp::write_conf_file(ctx.get(), dir.file("new.conf").c_str(), conf), 0);
  EXPECT_NE(read(dir.file("new.conf")), "<missing>");
  EXPECT_EQ(read(dir.file("new.conf.bak")), "<missing>") << "nothing to keep";
  // A file that cannot be written: the code is the context's too.
  ctx->lastError = 0;
  // The parent folders do not exist, so the write fails. As lastError was zeroed just before, the
  // match below can only come from this call.
  const int rc = tk::ocsp::write_conf_file(ctx.get(), dir.file("no/such/folder.conf").c_str(), conf);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(ctx->lastError, rc);
}

// The OCSP client reads what the dialog writes.
TEST(OcspConfFile, TheClientReadsTheWrittenFile) {
  tk_test::TempDir dir;
  const std::string path = dir.file("OCSP.conf");
  ASSERT_TRUE(write(path, golden("edited.conf")));
  tk_test::ContextPtr ctx = tk_test::open_context();
  T_VERIFY_CONTEXT vc{};
  vc.owner = ctx.get();
  ctx->verifyCtx = &vc;
  ASSERT_EQ(T_LoadOcspConf(ctx.get(), path.c_str()), 0);
  // The client keeps one letter for each word of the file: OCSP gives 'O', FALSE 'F', TCPIP 'T'
  // and GET 'G'. YES is stored as 'T', not 'Y', and the port text "8080" becomes a number.
  EXPECT_EQ(vc.ocsp.verifyCertType, 'O');
  EXPECT_EQ(vc.ocsp.signBool, 'F');
  EXPECT_EQ(vc.ocsp.protocol, 'T');
  EXPECT_EQ(vc.ocsp.method, 'G');
  EXPECT_EQ(vc.ocsp.yessignServer, 'T');
  EXPECT_STREQ(vc.ocsp.defHost, "10.0.0.1");
  EXPECT_STREQ(vc.ocsp.defPath, "/ocsp");
  EXPECT_EQ(vc.ocsp.defPort, 8080);
  int servers = 0;
  for (const T_OCSP_SERVER* s = vc.ocspServers; s != nullptr; s = s->next) ++servers;
  EXPECT_EQ(servers, 4) << "the default server and the three entries";
  // The list is freed while the context still points to vc, as the call gets nothing but the
  // context. The pointer is cleared next because vc is destroyed before ctx, which would otherwise
  // keep a dangling address.
  T_FreeOcspServerList(ctx.get());
  ctx->verifyCtx = nullptr;
}

}  // namespace
