/*
 * Plays one table scenario as a TCP server on the loopback interface, inside the test process. An
 * acceptor thread gives each connection its own worker, which reads a request as the scenario's
 * framing says, records it, builds the framed reply and sends it with the scenario's cuts, pauses,
 * stall or truncation. The threads share a mutex, a stop flag and a condition variable; waits
 * either sleep on that variable or run in short slices, so destroying the server ends them early.
 * Tests read the port and the recorded requests through the outer class, which picks the scenario
 * by name.
 */
#include "support/inprocess_fault_server.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "plat/bytes.h"
#include "plat/socket.h"
#include "support/test_paths.h"

#ifndef TK_PEERS_DIR
#error "TK_PEERS_DIR names tests/peers"
#endif

namespace tk_test {

namespace {

using namespace std::chrono_literals;

// Every scenario of the tables, a later table's over an earlier one's, as
// the Python server reads them.
std::vector<VectorCase> load_scenarios() {
  std::vector<std::filesystem::path> tables;
  for (const auto& entry :
       std::filesystem::directory_iterator(native_path(TK_PEERS_DIR "/scenarios")))
    if (entry.path().extension() == ".txt") tables.push_back(entry.path());
  // Directory iteration has no defined order; sorting makes "later table" mean the later path on
  // every machine.
  std::sort(tables.begin(), tables.end());
  std::vector<VectorCase> scenarios;
  for (const auto& table : tables)
    for (VectorCase& c : load_vector_file(table.string()))
      if (c.has("Scenario") && !c.text("Scenario").empty()) scenarios.push_back(std::move(c));
  return scenarios;
}

// The fallback stands in only for an absent field; one that is present but empty keeps its own
// text.
std::string field(const VectorCase& s, const std::string& name, const std::string& fallback = "") {
  return s.has(name) ? s.text(name) : fallback;
}

int64_t number(const VectorCase& s, const std::string& name, int64_t fallback) {
  return s.has(name) ? std::stoll(s.text(name)) : fallback;
}

// std::tolower is undefined for negative values other than EOF, hence the step through unsigned
// char.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

class InProcessFaultServer::Server {
 public:
  // The thread starts in the body, once all members exist, including workers_, which is declared
  // after acceptor_. A failed listener throws before that, so no running thread is left to join.
  explicit Server(VectorCase scenario)
      : scenario_(std::move(scenario)), listener_(plat::Listener::open_loopback()) {
    if (!listener_.valid()) throw std::runtime_error("no loopback listener");
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~Server() {
    {
      // The lock must be released before the joins: the acceptor and the workers take mutex_ in
      // wait_stop() and would otherwise never finish.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_.notify_all();
    // The acceptor goes first, since it alone adds to workers_; after its join the vector can be
    // walked without the lock.
    acceptor_.join();
    for (std::thread& t : workers_) t.join();
  }

  uint16_t port() const { return listener_.port(); }

  // Returns a copy made under the lock, so the caller can keep it while workers add further
  // requests.
  std::vector<Bytes> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Reads of a request, in short slices so that the server can stop.
  class Reader {
   public:
    // Bytes received beyond what one read asked for stay in buffer_ for the next, so a header and
    // its body may arrive in one piece.
    Reader(Server& server, plat::Socket& socket) : server_(server), socket_(socket) {}

    // One recv's worth: what has arrived, or nothing when the peer closed.
    std::optional<Bytes> read_some() {
      // A peer that closes without sending yields an empty request, not nullopt, so serve() still
      // records it and replies. Only a failed connection or a stop gives nullopt.
      if (buffer_.empty() && receive() == plat::IoStatus::kFailed) return std::nullopt;
      return std::exchange(buffer_, {});
    }

    // With n = 0 this returns at once without touching the socket. A peer that closes before n
    // bytes are in gives nullopt, and the partial data is not handed out.
    std::optional<Bytes> read_exact(std::size_t n) {
      while (buffer_.size() < n)
        if (receive() != plat::IoStatus::kOk) return std::nullopt;
      Bytes out(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
      return out;
    }

    // The line is returned with its LF, which is why read_request() compares the blank line with
    // its line ending.
    std::optional<Bytes> read_line() {
      for (;;) {
        const auto lf = std::find(buffer_.begin(), buffer_.end(), uint8_t{'\n'});
        if (lf != buffer_.end())
          return read_exact(static_cast<std::size_t>(lf - buffer_.begin()) + 1);
        if (receive() != plat::IoStatus::kOk) return std::nullopt;
      }
    }

   private:
    bool stopped() const { return server_.wait_stop(0ms); }

    // Appends what arrives: kOk, kClosed when the peer closed, kFailed when
    // the connection failed or the server stops.
    plat::IoStatus receive() {
      // A timeout only ends a slice and the loop goes on, so a silent peer is waited for without
      // limit while a stop is noticed within about 100 ms.
      uint8_t chunk[4096];
      while (!stopped()) {
        const plat::IoResult r = socket_.recv_some(chunk, plat::Deadline(100ms));
        if (r.ok()) buffer_.insert(buffer_.end(), chunk, chunk + r.bytes);
        if (r.status != plat::IoStatus::kTimedOut) return r.status;
      }
      return plat::IoStatus::kFailed;
    }

    Server& server_;
    plat::Socket& socket_;
    Bytes buffer_;
  };

  // True when the server stops within the time.
  bool wait_stop(std::chrono::milliseconds time) {
    // The predicate makes this true at once when the stop came earlier, and ignores spurious
    // wakeups. With 0 ms it is a plain poll of the flag.
    std::unique_lock lock(mutex_);
    return stop_.wait_for(lock, time, [this] { return stopping_; });
  }

  void accept_loop() {
    while (!wait_stop(0ms)) {
      // Accepting happens outside the lock; holding it here would block the workers and the
      // destructor for up to 100 ms at a time.
      plat::Socket s = listener_.accept(plat::Deadline(100ms));
      if (!s.valid()) continue;
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, s = std::move(s)]() mutable { serve(s); });
    }
  }

  // One request and one reply per connection. With Close "early" nothing is read or recorded; with
  // a Request other than "frame" nothing is read, but an empty request is recorded and the reply
  // is sent. A request that breaks off is neither recorded nor answered.
  void serve(plat::Socket& socket) {
    if (field(scenario_, "Close") == "early") return;
    Bytes request;
    if (field(scenario_, "Request", "frame") == "frame") {
      Reader reader(*this, socket);
      const auto read = read_request(reader, field(scenario_, "Framing", "raw"));
      if (!read) return;
      request = *read;
    }
    {
      // Recorded before the reply goes out, so a client that has received its reply already finds
      // its request in requests().
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    if (!write_with_faults(socket, frame(reply_payload(request)))) return;
    // Keeps the connection open after the full reply, so the peer sees no end of stream until the
    // hold is over or the server stops.
    if (scenario_.has("Hold")) wait_stop(std::chrono::milliseconds(number(scenario_, "Hold", 0)));
    socket.shutdown_send();
  }

  // The binary framings return the body alone, without length or type; "http" returns the header
  // block and body together. Any other framing takes whatever the first receive brings, so a
  // request split by the network may come back in part.
  std::optional<Bytes> read_request(Reader& reader, const std::string& framing) {
    if (framing == "len4") {
      const auto length = reader.read_exact(4);
      if (!length) return std::nullopt;
      return reader.read_exact(plat::load_be32(length->data()));
    }
    if (framing == "cmp" || framing == "cmp-le") {
      const auto length = reader.read_exact(4);
      if (!length || !reader.read_exact(1)) return std::nullopt;
      // The length counts the type octet already consumed above: 00 00 00 06 in "cmp" means one
      // type octet and 5 of body. A length of 0 is read as an empty body, as n - 1 would wrap
      // round.
      const uint32_t n =
          framing == "cmp" ? plat::load_be32(length->data()) : plat::load_le32(length->data());
      return reader.read_exact(n > 0 ? n - 1 : 0);
    }
    if (framing == "http") {
      Bytes raw;
      std::size_t length = 0;
      for (;;) {
        const auto line = reader.read_line();
        if (!line) return std::nullopt;
        raw.insert(raw.end(), line->begin(), line->end());
        const std::string text(line->begin(), line->end());
        if (text == "\r\n" || text == "\n") break;
        // The name is matched in lower case, so its spelling does not matter, and std::stoul skips
        // the blank after the colon. Without the header the length stays 0 and no body is read.
        if (lower(text).rfind("content-length:", 0) == 0)
          length = std::stoul(text.substr(text.find(':') + 1));
      }
      const auto body = reader.read_exact(length);
      if (!body) return std::nullopt;
      raw.insert(raw.end(), body->begin(), body->end());
      return raw;
    }
    return reader.read_some();
  }

  Bytes reply_payload(const Bytes& request) const {
    const std::string reply = field(scenario_, "Reply");
    if (reply == "echo") return request;
    if (reply.rfind("fill:", 0) == 0) {
      Bytes out(std::stoul(reply.substr(5)));
      // The period of 251 is out of step with powers of two: byte 256 holds 5, not 0, so blocks of
      // 256 that are lost or swapped show up in a comparison.
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i % 251);
      return out;
    }
    return from_hex(reply);
  }

  Bytes frame(const Bytes& payload) const {
    const std::string framing = field(scenario_, "Framing", "raw");
    const std::string length = field(scenario_, "Length");
    Bytes out;
    if (framing == "len4" || framing == "cmp" || framing == "cmp-le") {
      const bool len4 = framing == "len4";
      // Without a Length field the true size is announced: a payload of 10 gives 10 for "len4" and
      // 11 for the other two, which count the type octet. A Length field replaces the number but
      // not the payload, so the two can disagree on purpose.
      const uint64_t announced =
          !length.empty() ? std::stoull(length) : payload.size() + (len4 ? 0 : 1);
      out.resize(4);
      if (framing == "cmp-le")
        plat::store_le32(out.data(), static_cast<uint32_t>(announced));
      else
        plat::store_be32(out.data(), static_cast<uint32_t>(announced));
      if (!len4) out.push_back(static_cast<uint8_t>(number(scenario_, "Type", 5)));
    } else if (framing == "http") {
      std::string head = "HTTP/1.0 " + field(scenario_, "Status", "200 OK") + "\r\n";
      const std::string type = field(scenario_, "ContentType", "application/ocsp-response");
      if (type != "none") head += "Content-Type: " + type + "\r\n";
      // "none" leaves the header out. A given Length is parsed as signed, so a negative one can be
      // announced too.
      if (length != "none")
        head += "Content-Length: " +
                (!length.empty() ? std::to_string(std::stoll(length))
                                 : std::to_string(payload.size())) +
                "\r\n";
      std::string headers = field(scenario_, "Headers");
      // Splits at the bars and trims blanks: "A: 1 | B: 2" gives two header lines. Empty pieces
      // are dropped, since an empty line would end the header block too soon. The last piece sets
      // start to size + 1, which ends the loop.
      for (std::size_t start = 0; start <= headers.size();) {
        std::size_t bar = headers.find('|', start);
        if (bar == std::string::npos) bar = headers.size();
        std::string h = headers.substr(start, bar - start);
        h.erase(0, h.find_first_not_of(" \t"));
        h.erase(h.find_last_not_of(" \t") + 1);
        if (!h.empty()) head += h + "\r\n";
        start = bar + 1;
      }
      append(out, head + "\r\n");
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
  }

  // The reply in pieces at the split offsets, with the pauses, the stall
  // and the truncation of the scenario. False when the server stops or the
  // peer is gone.
  bool write_with_faults(plat::Socket& socket, Bytes data) {
    // Cutting comes after framing, so the announced length still describes the whole reply. A
    // Truncate beyond the end changes nothing.
    if (scenario_.has("Truncate"))
      data.resize(std::min<std::size_t>(
          data.size(), static_cast<std::size_t>(number(scenario_, "Truncate", 0))));
    // The set sorts the offsets and merges duplicates, so Split may list them in any order. For 10
    // bytes and "7,3" the cuts are 0, 3, 7, 10 and the pieces 0-3, 3-7 and 7-10.
    std::set<std::size_t> cuts{0, data.size()};
    const std::string split = field(scenario_, "Split");
    for (std::size_t start = 0; start < split.size();) {
      std::size_t comma = split.find(',', start);
      if (comma == std::string::npos) comma = split.size();
      const std::string item = split.substr(start, comma - start);
      if (item.find_first_not_of(" \t") != std::string::npos) cuts.insert(std::stoul(item));
      start = comma + 1;
    }
    const bool stall = scenario_.has("Stall");
    const auto stall_at = static_cast<std::size_t>(number(scenario_, "StallAt", 0));
    // A stall inside the data needs a cut of its own, since the loop can wait only between pieces.
    // Offset 0 is a cut already; an offset at or past the end adds none.
    if (stall && stall_at > 0 && stall_at < data.size()) cuts.insert(stall_at);
    const auto pause = std::chrono::milliseconds(number(scenario_, "Pause", 50));
    const std::vector<std::size_t> at(cuts.begin(), cuts.end());
    for (std::size_t i = 0; i + 1 < at.size(); ++i) {
      // The stall takes the place of the pause at its offset. With StallAt left at 0 it comes
      // before the first byte, where there is no pause otherwise.
      if (stall && at[i] == stall_at) {
        if (wait_stop(std::chrono::milliseconds(number(scenario_, "Stall", 0)))) return false;
      } else if (i > 0 && wait_stop(pause)) {
        return false;
      }
      // A Split offset past the end is clamped: 20 in 10 bytes adds an empty last piece from 10 to
      // 10, with its pause.
      const std::size_t begin = std::min(at[i], data.size());
      const std::size_t end = std::min(at[i + 1], data.size());
      const std::span<const uint8_t> piece(data.data() + begin, end - begin);
      if (!socket.send_all(piece, plat::Deadline(30s)).ok()) return false;
    }
    return true;
  }

  // Constant for the server's life, so the workers read it without the lock.
  const VectorCase scenario_;
  plat::Listener listener_;
  mutable std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::vector<Bytes> requests_;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

InProcessFaultServer::InProcessFaultServer(const std::string& scenario) {
  for (VectorCase& found : fault_scenarios()) {
    if (found.text("Scenario") != scenario) continue;
    // A reply of this kind is computed by code outside the tables, so it is refused here rather
    // than passed to from_hex() as if it were hex.
    if (field(found, "Reply").rfind("handler:", 0) == 0)
      throw std::runtime_error(scenario + ": handler replies need the Python fault server");
    server_ = std::make_unique<Server>(std::move(found));
    return;
  }
  throw std::runtime_error("no scenario named " + scenario);
}

// Defined here because the unique_ptr can delete a Server only where that type is complete.
InProcessFaultServer::~InProcessFaultServer() = default;

uint16_t InProcessFaultServer::port() const { return server_->port(); }

std::vector<Bytes> InProcessFaultServer::requests() const { return server_->requests(); }

std::vector<VectorCase> fault_scenarios() {
  std::map<std::string, VectorCase> by_name;
  // load_scenarios() yields the tables in order, so assigning over an earlier entry lets the later
  // one win. The map also returns the scenarios sorted by name.
  for (VectorCase& c : load_scenarios()) by_name.insert_or_assign(c.text("Scenario"), c);
  std::vector<VectorCase> out;
  for (auto& [name, c] : by_name) out.push_back(std::move(c));
  return out;
}

}  // namespace tk_test
