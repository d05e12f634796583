// The HTTP server behind browser mode. cpp-httplib parses requests and runs
// the handlers; this class owns the connections. A connection waits in one
// poller thread, which ties up no worker, until its whole request has
// arrived (each part of it held to a byte limit as it comes); only then do
// ordinary requests run on a small fixed pool, and event streams on threads
// of their own, few in number. So neither idle sockets, slow bodies nor open
// streams can keep a bound call waiting. Start, EndStreams and Shutdown are
// called from one thread; everything else runs on the server's own threads.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/window/request_framer.h"

namespace kelmira::window::detail {

struct ServerLimits {
  // A request head must be complete this long after the connection opened or
  // after the previous response; otherwise the connection is dropped.
  std::chrono::milliseconds head_timeout{5000};
  // A request's body must have arrived this long after its head; otherwise
  // it is answered 408 and the connection closes.
  std::chrono::milliseconds body_timeout{10000};
  // A write that makes no progress for this long ends the connection.
  std::chrono::milliseconds write_timeout{5000};
  // Connections waiting for a request; the oldest is dropped for a new one.
  std::size_t waiting_connections = 256;
  // Requests that one peer address has begun and not finished; one more
  // drops the oldest of them (answered 503). Every local client comes from
  // 127.0.0.1, so this holds them all together. The page never has more
  // than a few calls on their way at once (a browser opens six connections
  // per host), and each is finished as soon as it has been sent.
  std::size_t unfinished_per_peer = 32;
  RequestLimits request;
  std::size_t call_threads = 8;
  // Open event streams at most; a stream request beyond them is answered on
  // the call pool, where the handler sees that it has no stream thread.
  std::size_t streams = 8;
  // GET requests for this path are event streams.
  std::string stream_path = "/api/events";
};

// Whether the server reads a request's body before the request is handled;
// a body left unread closes the connection after the answer.
using BodyFilter = std::function<bool(const RequestHead&)>;

// The connection a handler is answering. Valid on the handler's thread for
// the handler's duration.
struct ServedConnection {
  int fd = -1;
  bool stream_thread = false;  // the request runs on a stream thread
  bool close_after = false;    // set by a handler: close once answered
};

// The connection served on the calling thread; nullptr outside a handler.
ServedConnection* CurrentConnection();

class LoopbackServer final : public httplib::Server {
 public:
  explicit LoopbackServer(ServerLimits limits);
  ~LoopbackServer() override;
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Reads the bodies of the requests `reads_body` accepts (none without it).
  // REQUIRES: before Start.
  void SetBodyFilter(BodyFilter reads_body) { reads_body_ = std::move(reads_body); }

  // Starts the poller and the call pool. REQUIRES: bound to a port, before
  // listen_after_bind.
  void Start();

  // Sends no more requests to stream threads and waits until every open
  // stream has ended by itself (its handler decides when).
  void EndStreams();

  // After stop() and the end of listen_after_bind: drops the connections
  // still waiting and waits for the requests that are running.
  void Shutdown();

 private:
  using Clock = std::chrono::steady_clock;

  struct Connection {
    explicit Connection(const RequestLimits& limits) : framer(limits) {}

    int fd = -1;
    std::string peer;   // the client's address
    std::string input;  // read from the socket, not yet framed
    RequestFramer framer;
    Clock::time_point started;  // when the unfinished request began to arrive
    // The complete request the library reads, and how much of it it has.
    std::string request;
    std::size_t consumed = 0;
    bool stream_request = false;
    bool body_unread = false;  // the request's body was left on the socket
    Clock::time_point deadline;
    std::size_t requests = 0;
    // Closing: what the client still sends is read and dropped until it
    // closes its end or the deadline passes.
    bool draining = false;
    std::size_t drained = 0;
  };
  struct StreamThread {
    std::thread thread;
    bool done = false;
  };
  class ConnectionStream;

  bool process_and_close_socket(socket_t sock) override;

  // What became of a connection in the poller.
  enum class Progress { kWaiting, kRequest, kGone };

  void Admit(Connection connection);
  void PollLoop();
  Progress Advance(Connection& connection, bool readable, Clock::time_point now);
  void LimitUnfinished(std::deque<Connection>& waiting);
  void Refuse(Connection& connection, const Refusal& refusal);
  void Route(Connection connection);
  void CallLoop();
  void Serve(Connection& connection, bool stream_thread);
  void Linger(Connection connection);
  void Close(Connection& connection);

  const ServerLimits limits_;
  BodyFilter reads_body_;
  int wake_fd_ = -1;
  std::thread poller_;
  std::vector<std::thread> callers_;

  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;            // Shutdown has begun
  bool streams_closed_ = false;      // EndStreams has begun
  std::deque<Connection> incoming_;  // for the poller
  std::deque<Connection> ready_;     // complete heads for the call pool
  std::list<StreamThread> streams_;
};

}  // namespace kelmira::window::detail
