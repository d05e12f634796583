#include "shell/window/browser_host_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

namespace kelmira::window::detail {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 4096;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// A connection serves this many requests, then the client opens a new one.
constexpr std::size_t kRequestsPerConnection = 100;
// What is read and thrown away of a request body the server refused, so
// that the client gets to read the refusal before the connection closes.
constexpr std::size_t kDrainBytes = 1024 * 1024;
constexpr std::chrono::milliseconds kDrainTime{2000};

thread_local ServedConnection* t_current = nullptr;

// Runs each accepted connection's task at once on the accepting thread: the
// task only hands the socket to the poller.
class InlineQueue final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

int MillisUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, MillisUntil(deadline));
    if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (n == 0) {
      if (Clock::now() >= deadline) return false;
      continue;
    }
    if (errno != EINTR) return false;
  }
}

void AddressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length)) != 0) return;
  if (address.ss_family != AF_INET) return;
  const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) ip = text;
  port = ntohs(in->sin_port);
}

}  // namespace

ServedConnection* CurrentConnection() { return t_current; }

// The library's view of one request on a connection: reads come from the
// complete request the poller framed and end with it, so the library never
// waits for the client; writes wait at most the write timeout for room.
class LoopbackServer::ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(Connection& connection, std::chrono::milliseconds write_timeout)
      : c_(connection), write_timeout_(write_timeout) {}

  bool is_readable() const override { return c_.consumed < c_.request.size(); }

  bool is_writable() const override { return WaitFor(c_.fd, POLLOUT, Clock::now() + write_timeout_); }

  ssize_t read(char* ptr, size_t size) override {
    const std::size_t n = std::min(size, c_.request.size() - c_.consumed);
    std::memcpy(ptr, c_.request.data() + c_.consumed, n);
    c_.consumed += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      n = ::send(c_.fd, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { AddressOf(c_.fd, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { AddressOf(c_.fd, false, ip, port); }
  socket_t socket() const override { return c_.fd; }

 private:
  Connection& c_;
  std::chrono::milliseconds write_timeout_;
};

LoopbackServer::LoopbackServer(ServerLimits limits) : limits_(std::move(limits)) {
  new_task_queue = [] { return new InlineQueue; };
}

LoopbackServer::~LoopbackServer() {
  Shutdown();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void LoopbackServer::Start() {
  // The library listens with a backlog of a handful; a burst of connections
  // must not wait for the client's retransmission.
  ::listen(svr_sock_, SOMAXCONN);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  poller_ = std::thread([this] { PollLoop(); });
  for (std::size_t i = 0; i < limits_.call_threads; ++i) callers_.emplace_back([this] { CallLoop(); });
}

bool LoopbackServer::process_and_close_socket(socket_t sock) {
  const int yes = 1;
  // Head and body go out as separate writes; they must not wait for the
  // client's delayed acknowledgement.
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  Connection connection(limits_.request);
  connection.fd = sock;
  int port = 0;
  AddressOf(sock, true, connection.peer, port);
  connection.deadline = Clock::now() + limits_.head_timeout;
  Admit(std::move(connection));
  return true;
}

void LoopbackServer::Admit(Connection connection) {
  {
    std::lock_guard lock(mu_);
    if (!stopping_ && wake_fd_ >= 0) {
      incoming_.push_back(std::move(connection));
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
      return;
    }
  }
  Close(connection);
}

void LoopbackServer::PollLoop() {
  std::deque<Connection> waiting;
  std::vector<pollfd> fds;
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (stopping_) break;
      while (!incoming_.empty()) {
        waiting.push_back(std::move(incoming_.front()));
        incoming_.pop_front();
      }
    }
    while (waiting.size() > limits_.waiting_connections) {
      Close(waiting.front());
      waiting.pop_front();
    }

    Clock::time_point next = Clock::now() + std::chrono::seconds(60);
    fds.assign(1, pollfd{wake_fd_, POLLIN, 0});
    // A connection back from a request may already hold its next request.
    bool ready_now = false;
    for (const Connection& c : waiting) {
      fds.push_back(pollfd{c.fd, POLLIN, 0});
      next = std::min(next, c.deadline);
      ready_now = ready_now || (!c.draining && !c.input.empty());
    }
    const int n = ::poll(fds.data(), fds.size(), ready_now ? 0 : MillisUntil(next));
    if (n < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t r = ::read(wake_fd_, &count, sizeof count);
    }

    const Clock::time_point now = Clock::now();
    std::deque<Connection> still_waiting;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      Connection& c = waiting[i];
      const bool readable = n > 0 && fds[i + 1].revents != 0;
      if (c.draining) {
        bool done = now >= c.deadline || c.drained >= kDrainBytes;
        if (!done && readable) {
          char chunk[kReadChunk];
          const ssize_t got = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
          if (got > 0) c.drained += static_cast<std::size_t>(got);
          done = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
        if (done) {
          Close(c);
        } else {
          still_waiting.push_back(std::move(c));
        }
        continue;
      }
      switch (Advance(c, readable, now)) {
        case Progress::kWaiting:
          still_waiting.push_back(std::move(c));
          break;
        case Progress::kRequest:
          Route(std::move(c));
          break;
        case Progress::kGone:
          Close(c);
          break;
      }
    }
    LimitUnfinished(still_waiting);
    waiting.swap(still_waiting);
  }
  for (Connection& c : waiting) Close(c);
}

// Reads what has arrived (one read at most, so that no client holds the
// poller) and frames it.
LoopbackServer::Progress LoopbackServer::Advance(Connection& c, bool readable, Clock::time_point now) {
  bool ended = false;
  if (readable) {
    char chunk[kReadChunk];
    const ssize_t got = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      c.input.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      ended = true;
    }
  }
  for (;;) {
    std::string_view rest = c.input;
    const RequestFramer::Step step = c.framer.Feed(rest);
    c.input.erase(0, c.input.size() - rest.size());
    if (c.started == Clock::time_point{} && c.framer.Started()) c.started = now;
    if (step == RequestFramer::Step::kNeedMore) break;
    if (step == RequestFramer::Step::kRefused) {
      Refuse(c, c.framer.refusal());
      return Progress::kWaiting;
    }
    if (step == RequestFramer::Step::kComplete) {
      const RequestHead& head = c.framer.head();
      c.stream_request = head.method == "GET" && head.Path() == limits_.stream_path;
      c.request = c.framer.TakeRequest();
      c.consumed = 0;
      c.started = {};
      return Progress::kRequest;
    }
    // The head is complete and announces a body.
    if (reads_body_ && reads_body_(c.framer.head())) {
      if (c.framer.ReadBody() == RequestFramer::Step::kRefused) {
        Refuse(c, c.framer.refusal());
        return Progress::kWaiting;
      }
      if (c.framer.ExpectsContinue()) {
        [[maybe_unused]] const ssize_t sent =
            ::send(c.fd, kContinue.data(), kContinue.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      }
      c.deadline = now + limits_.body_timeout;
    } else {
      c.framer.SkipBody();
      c.body_unread = true;
    }
  }
  if (ended) return Progress::kGone;
  if (now >= c.deadline) {
    if (!c.framer.InBody()) return Progress::kGone;
    static constexpr Refusal kLate{408, "Request Timeout", "tijelo zahtjeva nije stiglo na vrijeme"};
    Refuse(c, kLate);
  }
  return Progress::kWaiting;
}

// Drops the oldest unfinished requests of a peer that has more than its share.
void LoopbackServer::LimitUnfinished(std::deque<Connection>& waiting) {
  std::map<std::string_view, std::vector<Connection*>> unfinished;
  for (Connection& c : waiting) {
    if (!c.draining && c.framer.Started()) unfinished[c.peer].push_back(&c);
  }
  for (auto& [peer, connections] : unfinished) {
    if (connections.size() <= limits_.unfinished_per_peer) continue;
    std::stable_sort(connections.begin(), connections.end(),
                     [](const Connection* a, const Connection* b) { return a->started < b->started; });
    static constexpr Refusal kCrowded{503, "Service Unavailable",
                                      "previše je nedovršenih zahtjeva s iste adrese; pokušajte ponovno"};
    for (std::size_t i = 0; i + limits_.unfinished_per_peer < connections.size(); ++i)
      Refuse(*connections[i], kCrowded);
  }
}

// Answers the refusal at once, without waiting for room to write, and
// closes the connection once the client has had time to read it.
void LoopbackServer::Refuse(Connection& c, const Refusal& refusal) {
  const std::string body = "{\"error\":\"" + std::string(refusal.text) + "\"}";
  const std::string answer = "HTTP/1.1 " + std::to_string(refusal.status) + " " + std::string(refusal.reason) +
                             "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                             "Content-Type: application/json; charset=utf-8\r\nConnection: close\r\n"
                             "Content-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
  [[maybe_unused]] const ssize_t sent = ::send(c.fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  c.input = std::string();
  c.framer = RequestFramer(limits_.request);
  ::shutdown(c.fd, SHUT_WR);
  c.draining = true;
  c.deadline = Clock::now() + kDrainTime;
}

void LoopbackServer::Route(Connection connection) {
  std::lock_guard lock(mu_);
  if (connection.stream_request && !streams_closed_) {
    for (auto it = streams_.begin(); it != streams_.end();) {
      if (it->done) {
        it->thread.join();
        it = streams_.erase(it);
      } else {
        ++it;
      }
    }
    if (streams_.size() < limits_.streams) {
      const auto slot = streams_.emplace(streams_.end());
      slot->thread = std::thread([this, slot, c = std::move(connection)]() mutable {
        Serve(c, true);
        Close(c);
        std::lock_guard done_lock(mu_);
        slot->done = true;
        cv_.notify_all();
      });
      return;
    }
  }
  ready_.push_back(std::move(connection));
  cv_.notify_all();
}

void LoopbackServer::CallLoop() {
  for (;;) {
    Connection connection(limits_.request);
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopping_ || !ready_.empty(); });
      if (stopping_) return;
      connection = std::move(ready_.front());
      ready_.pop_front();
    }
    Serve(connection, false);
    if (connection.fd >= 0) {
      connection.deadline = Clock::now() + limits_.head_timeout;
      Admit(std::move(connection));
    }
  }
}

// Answers one request; leaves the connection open (fd >= 0) only when it can
// take the next one.
void LoopbackServer::Serve(Connection& connection, bool stream_thread) {
  ServedConnection served{connection.fd, stream_thread, false};
  ConnectionStream stream(connection, limits_.write_timeout);
  // After a body left unread, the next bytes are no request.
  const bool last = stream_thread || connection.body_unread || ++connection.requests >= kRequestsPerConnection;
  bool closed_by_client = false;
  t_current = &served;
  const bool answered = process_request(stream, last, closed_by_client, nullptr);
  t_current = nullptr;
  connection.request = std::string();
  connection.consumed = 0;
  const bool body_unread = std::exchange(connection.body_unread, false);
  if (!answered || last || closed_by_client || served.close_after) {
    if (answered && (served.close_after || body_unread)) {
      Linger(std::move(connection));
      connection.fd = -1;
    } else {
      Close(connection);
    }
  }
}

// Closing with unread data would reset the connection, and the client could
// lose the answer it has not read yet; so the poller reads and drops what
// still comes, for a while, before the socket closes.
void LoopbackServer::Linger(Connection connection) {
  ::shutdown(connection.fd, SHUT_WR);
  connection.draining = true;
  connection.deadline = Clock::now() + kDrainTime;
  Admit(std::move(connection));
}

void LoopbackServer::Close(Connection& connection) {
  if (connection.fd < 0) return;
  ::close(connection.fd);
  connection.fd = -1;
}

void LoopbackServer::EndStreams() {
  std::unique_lock lock(mu_);
  streams_closed_ = true;
  cv_.wait(lock, [&] { return std::all_of(streams_.begin(), streams_.end(), [](const auto& s) { return s.done; }); });
  for (StreamThread& s : streams_) s.thread.join();
  streams_.clear();
}

void LoopbackServer::Shutdown() {
  {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    stopping_ = true;
    streams_closed_ = true;
    cv_.notify_all();
    if (wake_fd_ >= 0) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
    }
  }
  if (poller_.joinable()) poller_.join();
  for (std::thread& t : callers_) t.join();
  callers_.clear();
  EndStreams();
  std::lock_guard lock(mu_);
  for (Connection& c : incoming_) Close(c);
  for (Connection& c : ready_) Close(c);
  incoming_.clear();
  ready_.clear();
}

}  // namespace kelmira::window::detail
