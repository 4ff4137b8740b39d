/*
 * Starts the Python test peers as child processes and gives tests their endpoints, or uses
 * substitutes on Windows. PeerProcess spawns a helper with pipes on its standard input and output,
 * waits for its "ready" line, and on destruction closes the input before stopping it. FaultServer
 * puts either such a process or the in-process server behind one interface, and the test directory
 * is one shared process, or on Windows an address from the environment.
 */
#include "support/test_peers.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;
#endif

#ifndef TK_PEERS_DIR
#error "TK_PEERS_DIR names tests/peers"
#endif

namespace tk_test {

namespace {

constexpr const char* kPython = "/usr/bin/python3";

#ifndef _WIN32

using Clock = std::chrono::steady_clock;

// Reads the helper's first line, "ready <host> <port>", within the time
// limit; empty when the helper closed its output first.
std::string read_ready_line(int fd, std::chrono::seconds limit) {
  std::string line;
  const auto deadline = Clock::now() + limit;
  while (line.empty() || line.back() != '\n') {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return {};
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted call goes round again, and the deadline check above decides when
    // to give up.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char c = 0;
    // One byte at a time, so nothing after the newline is taken from the pipe. End of file, as
    // when the helper dies early, gives an empty line.
    if (read(fd, &c, 1) != 1) return {};
    line += c;
  }
  return line;
}

bool wait_exit(int pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    int status = 0;
    const int r = waitpid(pid, &status, WNOHANG);
    // An error counts as gone as well, since there is then no child to wait for. A match also
    // reaps the child, so no zombie remains.
    if (r == pid || r < 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Expects the caller to have closed the helper's input, then grows firmer: 20 seconds to leave by
// itself, 5 after SIGTERM, 5 after SIGKILL. A stubborn helper can thus hold the caller for about
// 30 seconds.
void stop(int pid) {
  if (wait_exit(pid, std::chrono::seconds(20))) return;
  kill(pid, SIGTERM);
  if (wait_exit(pid, std::chrono::seconds(5))) return;
  kill(pid, SIGKILL);
  wait_exit(pid, std::chrono::seconds(5));
}

#endif

}  // namespace

bool peers_supported() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

#ifdef _WIN32

PeerProcess::PeerProcess(const std::vector<std::string>&) {
  throw std::runtime_error("the test peers run in native builds only");
}
PeerProcess::~PeerProcess() = default;

#else

PeerProcess::PeerProcess(const std::vector<std::string>& args) {
  // Close-on-exec, so that no other child (a popen'd command) keeps the
  // helper's input open after this program ends.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child runs these actions in order: the copies on 0 and 1 are made before the originals are
  // closed, and unlike them are not close-on-exec, so they survive the exec.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<std::string> argv_text{kPython};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into argv_text, which must not change or go before the spawn.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid_, kPython, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are closed here too. If out[1] stayed open in this process, a helper that
  // exits early would never show as end of file, and the wait would last the full limit.
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  if (rc != 0) {
    close(input_);
    close(out[0]);
    throw std::runtime_error("cannot start " + args.front());
  }
  const std::string line = read_ready_line(out[0], std::chrono::seconds(120));
  close(out[0]);
  char host[64] = {};
  unsigned port = 0;
  // %63s leaves room for the terminating zero in host[64].
  if (line.empty() || std::sscanf(line.c_str(), "ready %63s %u", host, &port) != 2) {
    // The destructor does not run when a constructor throws, so the input is closed and the child
    // stopped by hand.
    close(input_);
    stop(pid_);
    throw std::runtime_error(args.front() + " did not become ready");
  }
  endpoint_ = Endpoint{host, static_cast<uint16_t>(port)};
}

PeerProcess::~PeerProcess() {
  // Closed before the wait, so that the helper sees end of file on its input while stop() still
  // gives it time to leave.
  close(input_);
  stop(pid_);
}

#endif

#ifdef _WIN32

// "host:port" of the directory that the native side started.
bool directory_available() {
  const char* given = std::getenv("TK_TEST_DIRECTORY");
  return given != nullptr && std::strchr(given, ':') != nullptr;
}

const Endpoint& test_directory() {
  static const Endpoint endpoint = [] {
    if (!directory_available()) throw std::runtime_error("TK_TEST_DIRECTORY is not set");
    const std::string given = std::getenv("TK_TEST_DIRECTORY");
    // Splits at the last colon, so a host that itself contains colons stays whole.
    const std::size_t colon = given.rfind(':');
    return Endpoint{given.substr(0, colon),
                    static_cast<uint16_t>(std::stoi(given.substr(colon + 1)))};
  }();
  return endpoint;
}

#else

bool directory_available() { return true; }

const Endpoint& test_directory() {
  // Started by the first call, shared by later ones, and stopped when the program's static objects
  // are destroyed. If the start throws, the next call tries again.
  static const std::unique_ptr<PeerProcess> directory = std::make_unique<PeerProcess>(
      std::vector<std::string>{peers_path("slapd_server.py"), "--pki", pki_path("")});
  return directory->endpoint();
}

#endif

std::string test_directory_url() {
  const Endpoint& e = test_directory();
  return "ldap://" + e.host + ":" + std::to_string(e.port);
}

FaultServer::FaultServer(const std::string& scenario)
    : FaultServer(scenario, peers_supported() ? Kind::kPython : Kind::kInProcess) {}

FaultServer::FaultServer(const std::string& scenario, Kind kind) {
  if (kind == Kind::kInProcess) {
    in_process_ = std::make_unique<InProcessFaultServer>(scenario);
    endpoint_ = Endpoint{"127.0.0.1", in_process_->port()};
    return;
  }
  // The helper is given a log inside folder_, the same file that requests() reads back.
  process_ = std::make_unique<PeerProcess>(std::vector<std::string>{peers_path("fault_server.py"),
                                                                    "--scenario", scenario, "--log",
                                                                    folder_.file("requests.log")});
  endpoint_ = process_->endpoint();
}

FaultServer::~FaultServer() = default;

std::vector<Bytes> FaultServer::requests() const {
  if (in_process_) return in_process_->requests();
  std::vector<Bytes> out;
  // One request per line, in hex. A log that does not exist yet yields no lines, hence an empty
  // list.
  std::ifstream log(folder_.file("requests.log"));
  for (std::string line; std::getline(log, line);) out.push_back(from_hex(line));
  return out;
}

std::string pki_path(const std::string& relative) { return data_path("pki/" + relative); }

// Fixed at build time by TK_PEERS_DIR, unlike the data paths, which come from the environment.
std::string peers_path(const std::string& relative) {
  return std::string(TK_PEERS_DIR) + "/" + relative;
}

}  // namespace tk_test
