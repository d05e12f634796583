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
#include <string_view>
#include <utility>

namespace kelmira::window::detail {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 4096;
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
// bytes the poller already holds, then from the socket until the body's
// deadline; writes wait at most the write timeout for room.
class LoopbackServer::ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(Connection& connection, Clock::time_point read_deadline, std::chrono::milliseconds write_timeout)
      : c_(connection), read_deadline_(read_deadline), write_timeout_(write_timeout) {}

  bool is_readable() const override {
    return c_.consumed < c_.buffer.size() || WaitFor(c_.fd, POLLIN, read_deadline_);
  }

  bool is_writable() const override { return WaitFor(c_.fd, POLLOUT, Clock::now() + write_timeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (c_.consumed == c_.buffer.size()) {
      c_.buffer.clear();
      c_.consumed = 0;
      if (!WaitFor(c_.fd, POLLIN, read_deadline_)) return -1;
      char chunk[kReadChunk];
      ssize_t n;
      do {
        n = ::recv(c_.fd, chunk, sizeof chunk, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      c_.buffer.assign(chunk, static_cast<std::size_t>(n));
    }
    const std::size_t n = std::min(size, c_.buffer.size() - c_.consumed);
    std::memcpy(ptr, c_.buffer.data() + c_.consumed, n);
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
  Clock::time_point read_deadline_;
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
  Connection connection;
  connection.fd = sock;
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

bool LoopbackServer::HeadComplete(const Connection& c) const {
  return std::string_view(c.buffer).substr(c.consumed).find("\r\n\r\n") != std::string_view::npos;
}

bool LoopbackServer::IsStreamHead(const Connection& c) const {
  const std::string prefix = "GET " + limits_.stream_path;
  const std::string_view head = std::string_view(c.buffer).substr(c.consumed);
  if (!head.starts_with(prefix) || head.size() <= prefix.size()) return false;
  const char next = head[prefix.size()];
  return next == ' ' || next == '?';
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
    for (const Connection& c : waiting) {
      fds.push_back(pollfd{c.fd, POLLIN, 0});
      next = std::min(next, c.deadline);
    }
    // A connection back from a request may already hold its next head.
    bool ready_now = false;
    for (const Connection& c : waiting) ready_now = ready_now || (!c.draining && HeadComplete(c));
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
      if (c.draining) {
        bool done = now >= c.deadline || c.drained >= kDrainBytes;
        if (!done && fds[i + 1].revents != 0) {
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
      bool failed = false;
      const std::size_t held = c.buffer.size() - c.consumed;
      if (fds[i + 1].revents != 0 && held < limits_.max_head_bytes && !HeadComplete(c)) {
        char chunk[kReadChunk];
        const std::size_t room = std::min(limits_.max_head_bytes - held, sizeof chunk);
        const ssize_t got = ::recv(c.fd, chunk, room, MSG_DONTWAIT);
        if (got > 0) {
          c.buffer.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          failed = true;
        }
      }
      if (!failed && HeadComplete(c)) {
        Route(std::move(c));
      } else if (failed || c.buffer.size() - c.consumed >= limits_.max_head_bytes || now >= c.deadline) {
        Close(c);
      } else {
        still_waiting.push_back(std::move(c));
      }
    }
    waiting.swap(still_waiting);
  }
  for (Connection& c : waiting) Close(c);
}

void LoopbackServer::Route(Connection connection) {
  std::lock_guard lock(mu_);
  if (IsStreamHead(connection) && !streams_closed_) {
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
    Connection connection;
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
  ConnectionStream stream(connection, Clock::now() + limits_.body_timeout, limits_.write_timeout);
  const bool last = stream_thread || ++connection.requests >= kRequestsPerConnection;
  bool closed_by_client = false;
  t_current = &served;
  const bool answered = process_request(stream, last, closed_by_client, nullptr);
  t_current = nullptr;
  if (!answered || last || closed_by_client || served.close_after) {
    if (served.close_after && answered) {
      Linger(std::move(connection));
      connection.fd = -1;
    } else {
      Close(connection);
    }
  }
  if (connection.fd >= 0 && connection.consumed > 0) {
    connection.buffer.erase(0, connection.consumed);
    connection.consumed = 0;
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
