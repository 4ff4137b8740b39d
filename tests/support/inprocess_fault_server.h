// The fault server of tests/peers/fault_server.py as threads of the test
// program, played from the same scenario tables, for the builds where the
// Python peers do not run (Windows under Wine). The peers test checks that
// both put the same bytes on the wire for every scenario. Scenarios whose
// reply comes from a Python handler are not available here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/vector_file.h"

namespace tk_test {

class InProcessFaultServer {
 public:
  // Listens on 127.0.0.1; throws for an unknown scenario or one with a
  // handler.
  explicit InProcessFaultServer(const std::string& scenario);
  ~InProcessFaultServer();
  InProcessFaultServer(const InProcessFaultServer&) = delete;
  InProcessFaultServer& operator=(const InProcessFaultServer&) = delete;

  uint16_t port() const;
  // The requests read so far, in order (payloads; whole HTTP requests).
  std::vector<Bytes> requests() const;

 private:
  class Server;
  std::unique_ptr<Server> server_;
};

// Every scenario of the tables of tests/peers/scenarios, by name, with its
// fields as written.
std::vector<VectorCase> fault_scenarios();

}  // namespace tk_test
