// The HTTP server behind browser mode. cpp-httplib parses requests and runs
// the handlers; this class owns the connections. A connection waits in one
// poller thread, which ties up no worker, until its request head is complete;
// ordinary requests then run on a small fixed pool and event streams on
// threads of their own, few in number. So neither idle sockets nor open
// streams can keep a bound call waiting. Start, EndStreams and Shutdown are
// called from one thread; everything else runs on the server's own threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace kelmira::window::detail {

struct ServerLimits {
  // A request head must be complete this long after the connection opened or
  // after the previous response; otherwise the connection is dropped.
  std::chrono::milliseconds head_timeout{5000};
  // A request's body must have arrived this long after its head.
  std::chrono::milliseconds body_timeout{10000};
  // A write that makes no progress for this long ends the connection.
  std::chrono::milliseconds write_timeout{5000};
  // Connections waiting for a request head; the oldest is dropped for a new one.
  std::size_t waiting_connections = 256;
  std::size_t max_head_bytes = 16 * 1024;
  std::size_t call_threads = 8;
  // Open event streams at most; a stream request beyond them is answered on
  // the call pool, where the handler sees that it has no stream thread.
  std::size_t streams = 8;
  // Requests whose head starts with "GET " and this path are event streams.
  std::string stream_path = "/api/events";
};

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
    int fd = -1;
    std::string buffer;  // read from the socket, not yet consumed
    std::size_t consumed = 0;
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

  void Admit(Connection connection);
  void PollLoop();
  void Route(Connection connection);
  void CallLoop();
  void Serve(Connection& connection, bool stream_thread);
  void Linger(Connection connection);
  void Close(Connection& connection);
  bool HeadComplete(const Connection& connection) const;
  bool IsStreamHead(const Connection& connection) const;

  const ServerLimits limits_;
  int wake_fd_ = -1;
  std::thread poller_;
  std::vector<std::thread> callers_;

  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;        // Shutdown has begun
  bool streams_closed_ = false;  // EndStreams has begun
  std::deque<Connection> incoming_;  // for the poller
  std::deque<Connection> ready_;     // complete heads for the call pool
  std::list<StreamThread> streams_;
};

}  // namespace kelmira::window::detail
