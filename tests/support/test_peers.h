// The test peers of tests/peers for C++ tests: the private slapd with the
// test PKI and PKITS, the fault server with a named scenario, and the paths
// of the fixture tree. Each peer is a helper process that announces
// "ready <host> <port>" and stops when its standard input closes, so it
// goes with the test program on every path, a crash included.
//
// The peers run in native builds only; the Windows programs under Wine
// skip (TK_SKIP_WITHOUT_PEERS), except the fault server, whose scenarios
// threads of the test program play there, and the test directory, which
// the native side starts for them (tests/peers/with_directory.py hands its
// address over in TK_TEST_DIRECTORY).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/inprocess_fault_server.h"
#include "support/test_paths.h"
#include "support/vector_file.h"

namespace tk_test {

// Whether this build can start the peers.
bool peers_supported();

#define TK_SKIP_WITHOUT_PEERS() \
  if (!tk_test::peers_supported()) GTEST_SKIP() << "the test peers run in native builds only"

// Whether this program can reach the test directory: natively always,
// under Wine when it was started with one.
bool directory_available();

#define TK_SKIP_WITHOUT_DIRECTORY()    \
  if (!tk_test::directory_available()) \
  GTEST_SKIP() << "no test directory was started for this program"

struct Endpoint {
  std::string host;
  uint16_t port = 0;
};

// A helper of tests/peers run by Debian's python3 with its arguments.
// Construction waits until it is ready (throws when it ends before);
// destruction closes its input and waits for it, with SIGTERM and then
// SIGKILL for one that does not end.
class PeerProcess {
 public:
  explicit PeerProcess(const std::vector<std::string>& args);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  const Endpoint& endpoint() const { return endpoint_; }

 private:
  int pid_ = -1;
  int input_ = -1;  // the helper's standard input, our end
  Endpoint endpoint_;
};

// The test directory of this test program: slapd with the test PKI under
// c=KR and PKITS under o=Test Certificates 2011,c=US, started on the first
// call and stopped when the program exits.
const Endpoint& test_directory();
// "ldap://127.0.0.1:<port>".
std::string test_directory_url();

// The fault server running one scenario of tests/peers/scenarios: the
// Python server where the peers run, else the same scenario played by
// threads of this program (InProcessFaultServer, which has no handlers).
class FaultServer {
 public:
  enum class Kind { kPython, kInProcess };

  explicit FaultServer(const std::string& scenario);
  FaultServer(const std::string& scenario, Kind kind);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  const Endpoint& endpoint() const { return endpoint_; }
  uint16_t port() const { return endpoint_.port; }
  // The requests it has read so far, in order (payloads; whole HTTP requests).
  std::vector<Bytes> requests() const;

 private:
  TempDir folder_;
  std::unique_ptr<PeerProcess> process_;
  std::unique_ptr<InProcessFaultServer> in_process_;
  Endpoint endpoint_;
};

// Host paths of the fixture tree (tests/data/pki) and of tests/peers.
std::string pki_path(const std::string& relative);
std::string peers_path(const std::string& relative);

}  // namespace tk_test
