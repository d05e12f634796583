// Browser mode: the interface served over HTTP on 127.0.0.1 only. Every /api
// request needs the bearer token printed at start; every request needs a Host
// header naming this loopback address, so that pages from other origins
// (also through DNS rebinding) can neither call nor read anything.

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>

#include "internal/domain/errors.h"
#include "shell/window/browser_host_server.h"
#include "shell/window/page.h"
#include "shell/window/window_host.h"

namespace kelmira::window {
namespace {

using detail::JsonText;

constexpr std::chrono::seconds kKeepAliveInterval{15};
// How often an idle event stream looks whether its reader has gone.
constexpr std::chrono::seconds kHangUpCheck{1};
constexpr std::size_t kBacklogLimit = 200;
// The largest request body; bound calls carry a few small records.
constexpr std::size_t kMaxBody = 1024 * 1024;
// The addresses whose handlers read a request body.
constexpr char kCallPattern[] = R"(/api/call/([A-Za-z0-9_]+))";
constexpr char kDialogPattern[] = R"(/api/dialog/([0-9]+))";
constexpr char kClosedEvent[] = "kelmira:closed";

std::atomic<bool> g_stop_signal{false};

extern "C" void OnStopSignal(int) { g_stop_signal.store(true); }

// Restores the previous SIGINT and SIGTERM handlers when it goes.
class StopSignals {
 public:
  explicit StopSignals(bool enabled) : enabled_(enabled) {
    if (!enabled_) return;
    g_stop_signal.store(false);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
  }
  ~StopSignals() {
    if (!enabled_) return;
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool Raised() const { return enabled_ && g_stop_signal.load(); }

 private:
  bool enabled_;
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

std::string SseText(std::string_view name, const nlohmann::json& data) {
  std::string clean(name);
  for (char& c : clean) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return "event: " + clean + "\ndata: " + JsonText(data) + "\n\n";
}

nlohmann::ordered_json ErrorBody(std::string_view text) { return nlohmann::ordered_json{{"error", std::string(text)}}; }

// `text` is JSON text already written.
void SetJsonText(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "application/json; charset=utf-8");
}

void SetJson(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
  SetJsonText(res, status, JsonText(body));
}

// The embedded files go out as they are. Given a plain body, the library
// compresses text files on the fly (brotli whenever the browser offers it),
// which on a loopback connection costs far more time than the bytes it saves:
// about 1.7 s for the script bundle. A content provider of known length is
// sent uncompressed. (Answers keep a plain body: the library leaves
// "application/json; charset=utf-8" uncompressed, and a provider's bytes
// would not be written once Run has begun to stop the server, which would
// cut off the answer of a call that is still finishing.)
void SetFile(httplib::Response& res, std::string_view bytes, const std::string& type) {
  res.set_content_provider(bytes.size(), type,
                           [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             return sink.write(bytes.data() + offset, length);
                           });
}

// The state shared by the server's handlers, the window context (which may
// outlive Run) and Run itself. One mutex, one condition variable: traffic is
// one person's clicks.
struct Hub {
  struct Subscriber {
    std::deque<std::string> queue;
  };
  struct Dialog {
    std::string event;  // the dialog:request event, replayed to new subscribers
    bool answered = false;
    Result<std::string> path = std::string();  // "" when cancelled
  };

  std::mutex mu;
  std::condition_variable cv;
  bool closed = false;
  std::list<std::shared_ptr<Subscriber>> subscribers;
  std::deque<std::string> backlog;  // events sent while nobody listened
  std::map<std::string, std::shared_ptr<Dialog>> dialogs;
  std::uint64_t next_dialog = 1;

  // REQUIRES: mu held.
  void Broadcast(std::string event, bool keep_if_unheard) {
    if (subscribers.empty()) {
      if (keep_if_unheard && backlog.size() < kBacklogLimit) backlog.push_back(std::move(event));
      return;
    }
    for (const auto& subscriber : subscribers) subscriber->queue.push_back(event);
    cv.notify_all();
  }
};

class BrowserContext final : public WindowContext {
 public:
  explicit BrowserContext(std::shared_ptr<Hub> hub) : hub_(std::move(hub)) {}

  void Emit(std::string_view name, const nlohmann::json& data) override {
    std::lock_guard lock(hub_->mu);
    if (hub_->closed) return;
    hub_->Broadcast(SseText(name, data), true);
  }

  Result<std::string> SaveFileDialog(const DialogOptions& options) override { return Ask("save", options); }
  Result<std::string> OpenFileDialog(const DialogOptions& options) override { return Ask("open", options); }

  void Quit() override {
    std::lock_guard lock(hub_->mu);
    if (hub_->closed) return;
    hub_->Broadcast(SseText(kClosedEvent, nullptr), false);
    hub_->closed = true;
    hub_->cv.notify_all();
  }

  bool Done() const override {
    std::lock_guard lock(hub_->mu);
    return hub_->closed;
  }

 private:
  Result<std::string> Ask(std::string_view kind, const DialogOptions& options) {
    nlohmann::json filters = nlohmann::json::array();
    for (const FileFilter& filter : options.filters) {
      filters.push_back({{"name", filter.name}, {"pattern", filter.pattern}});
    }
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::current_path(ec);
    std::string default_path;
    if (!ec) {
      default_path = kind == "save" ? (folder / options.suggested_name).string() : (folder / "").string();
    }

    std::unique_lock lock(hub_->mu);
    if (hub_->closed) return Fail(kErrWindowClosed);
    const std::string id = std::to_string(hub_->next_dialog++);
    const nlohmann::json request{{"id", id},
                                 {"kind", std::string(kind)},
                                 {"title", options.title},
                                 {"suggestedName", options.suggested_name},
                                 {"defaultPath", default_path},
                                 {"filters", filters}};
    auto dialog = std::make_shared<Hub::Dialog>();
    dialog->event = SseText("dialog:request", request);
    hub_->dialogs.emplace(id, dialog);
    hub_->Broadcast(dialog->event, false);
    hub_->cv.wait(lock, [&] { return dialog->answered || hub_->closed; });
    hub_->dialogs.erase(id);
    if (!dialog->answered) return Fail(kErrWindowClosed);
    hub_->Broadcast(SseText("dialog:resolved", nlohmann::json{{"id", id}}), false);
    return dialog->path;
  }

  std::shared_ptr<Hub> hub_;
};

Result<std::string> NewToken() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return Fail(Error::New("izrada pristupnog ključa nije uspjela"));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(2 * sizeof bytes);
  for (const unsigned char b : bytes) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 0x0f]);
  }
  OPENSSL_cleanse(bytes, sizeof bytes);
  return token;
}

// True when a \u escape in the JSON text `text` stands for one half of a
// UTF-16 surrogate pair without the other: a page's string that is not
// Unicode text (JSON.stringify writes a lone surrogate that way), which the
// JSON parser refuses with the whole text.
bool HasLoneSurrogateEscape(std::string_view text) {
  // The code unit of the \uXXXX escape at `at`, or -1 when there is none.
  const auto unit = [&](std::size_t at) -> int {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data() + at + 2, text.data() + at + 6, value, 16);
    return ec == std::errc() && end == text.data() + at + 6 ? static_cast<int>(value) : -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') continue;
    const int u = unit(i);
    if (u < 0) {
      ++i;  // a two-character escape such as \\ or \"
    } else if (u >= 0xD800 && u <= 0xDBFF) {
      const int low = unit(i + 6);
      if (low < 0xDC00 || low > 0xDFFF) return true;
      i += 11;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return true;
    } else {
      i += 5;
    }
  }
  return false;
}

// Closes the connection once the response is written: the request's body
// was not read (or not to its end).
void CloseAfterResponse(httplib::Response& res) {
  res.set_header("Connection", "close");
  if (detail::ServedConnection* served = detail::CurrentConnection(); served != nullptr) served->close_after = true;
}

void RefuseTooLarge(httplib::Response& res) {
  SetJson(res, 413, ErrorBody("zahtjev je prevelik"));
  CloseAfterResponse(res);
}

// The request body, read only up to kMaxBody once decoded (the server has
// already held its bytes to that limit as they arrived, but a compressed
// body grows here); nullopt once `res` holds the refusal.
std::optional<std::string> ReadBody(httplib::Response& res, const httplib::ContentReader& reader) {
  std::string body;
  bool too_large = false;
  const bool complete = reader([&](const char* data, std::size_t size) {
    if (size > kMaxBody - body.size()) {
      too_large = true;
      return false;
    }
    body.append(data, size);
    return true;
  });
  if (too_large) {
    RefuseTooLarge(res);
    return std::nullopt;
  }
  if (!complete) {
    SetJson(res, 400, ErrorBody("neispravan zahtjev: tijelo zahtjeva nije potpuno"));
    CloseAfterResponse(res);
    return std::nullopt;
  }
  return body;
}

// True when the reader of an event stream has closed its end.
bool PeerGone(int fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return true;
  char byte = 0;
  return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

class BrowserHost final : public WindowHost {
 public:
  explicit BrowserHost(BrowserOptions options) : options_(options) {}

  Status Run(const WindowOptions& options, Dispatcher& dispatcher) override;

 private:
  BrowserOptions options_;
};

Status BrowserHost::Run(const WindowOptions& options, Dispatcher& dispatcher) {
  ASSIGN_OR_RETURN(const std::string token, NewToken());
  auto hub = std::make_shared<Hub>();
  detail::ServerLimits limits;
  limits.request.body_bytes = kMaxBody;
  detail::LoopbackServer server{limits};
  server.set_payload_max_length(kMaxBody);

  int port = options_.port;
  if (port > 0) {
    if (!server.bind_to_port("127.0.0.1", port)) port = -1;
  } else {
    port = server.bind_to_any_port("127.0.0.1");
  }
  if (port <= 0) {
    return Fail(
        Error::New("HTTP poslužitelj se ne može pokrenuti na adresi 127.0.0.1:" + std::to_string(options_.port)));
  }
  const std::string host_ip = "127.0.0.1:" + std::to_string(port);
  const std::string host_name = "localhost:" + std::to_string(port);

  server.set_default_headers({
      {"Cache-Control", "no-store"},
      {"Content-Security-Policy", std::string(detail::kContentSecurityPolicy) + "; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
  });

  // Only requests naming this host are served, and /api ones only with the
  // token.
  const auto allowed = [&](std::string_view path, std::size_t hosts, std::string_view host, std::size_t authorizations,
                           std::string_view authorization) {
    if (hosts != 1 || (host != host_ip && host != host_name)) return false;
    if (path != "/api" && !path.starts_with("/api/")) return true;
    static constexpr std::string_view kBearer = "Bearer ";
    return authorizations == 1 && authorization.size() == kBearer.size() + token.size() &&
           authorization.starts_with(kBearer) &&
           CRYPTO_memcmp(authorization.data() + kBearer.size(), token.data(), token.size()) == 0;
  };

  // A body is read only for a handler that reads it, and only for a client
  // that may call it; every other request is answered without its body.
  const std::regex call_path(kCallPattern);
  const std::regex dialog_path(kDialogPattern);
  server.SetBodyFilter([&](const detail::RequestHead& head) {
    const std::string path(head.Path());
    return head.method == "POST" && (std::regex_match(path, call_path) || std::regex_match(path, dialog_path)) &&
           allowed(path, head.Count("Host"), head.Value("Host"), head.Count("Authorization"),
                   head.Value("Authorization"));
  });

  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (!allowed(req.path, req.get_header_value_count("Host"), req.get_header_value("Host"),
                 req.get_header_value_count("Authorization"), req.get_header_value("Authorization"))) {
      SetJson(res, 403, ErrorBody("pristup odbijen"));
      CloseAfterResponse(res);
      return httplib::Server::HandlerResponse::Handled;
    }
    // Only GET, HEAD and POST are served, and only POST handlers read a body.
    if (req.method != "GET" && req.method != "HEAD" && req.method != "POST") {
      SetJson(res, 405, ErrorBody("metoda nije dopuštena"));
      CloseAfterResponse(res);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Post(kCallPattern,
              [&](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                const std::optional<std::string> body = ReadBody(res, reader);
                if (!body.has_value()) return;
                nlohmann::json args = nlohmann::json::array();
                if (!body->empty()) {
                  args = nlohmann::json::parse(*body, nullptr, false);
                  if (args.is_discarded() || !args.is_array()) {
                    SetJson(res, 400, ErrorBody("neispravan zahtjev: očekivan JSON popis argumenata"));
                    return;
                  }
                }
                const Result<std::string> result = detail::SafeCallText(dispatcher, req.matches[1].str(), args);
                if (!result.has_value()) {
                  SetJson(res, 200, detail::ErrorAnswer(result.error()));
                  return;
                }
                // The bytes nlohmann would write for {"result": <answer>}.
                std::string answer;
                answer.reserve(result->size() + 11);
                answer.append(R"({"result":)").append(*result).push_back('}');
                SetJsonText(res, 200, answer);
              });

  server.Post(kDialogPattern,
              [&](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                const std::optional<std::string> text = ReadBody(res, reader);
                if (!text.has_value()) return;
                const nlohmann::json body = nlohmann::json::parse(*text, nullptr, false);
                Result<std::string> path = std::string();
                if (body.is_object() && body.contains("path") && body["path"].is_string()) {
                  path = body["path"].get<std::string>();
                } else if (body.is_discarded() && HasLoneSurrogateEscape(*text)) {
                  // A path no file can have: the waiting call is refused at
                  // once instead of waiting for an answer that never comes.
                  path = Fail(kErrUnsupportedPath);
                } else if (!(body.is_object() && body.value("cancelled", false) == true)) {
                  SetJson(res, 400, ErrorBody("neispravan odgovor dijaloga"));
                  return;
                }
                std::lock_guard lock(hub->mu);
                const auto it = hub->dialogs.find(req.matches[1].str());
                if (it == hub->dialogs.end() || it->second->answered) {
                  SetJson(res, 404, ErrorBody("dijalog nije otvoren"));
                  return;
                }
                it->second->answered = true;
                it->second->path = std::move(path);
                hub->cv.notify_all();
                SetJson(res, 200, nlohmann::json::object());
              });

  // Any other POST is answered without reading its body.
  server.Post(R"(/.*)", [](const httplib::Request&, httplib::Response& res, const httplib::ContentReader&) {
    SetJson(res, 404, ErrorBody("nepoznata adresa"));
    CloseAfterResponse(res);
  });

  server.Get("/api/events", [&](const httplib::Request&, httplib::Response& res) {
    const detail::ServedConnection* served = detail::CurrentConnection();
    if (served == nullptr || !served->stream_thread) {
      SetJson(res, 503, ErrorBody("previše je otvorenih tokova događaja"));
      return;
    }
    const int fd = served->fd;
    auto subscriber = std::make_shared<Hub::Subscriber>();
    {
      std::lock_guard lock(hub->mu);
      subscriber->queue.push_back(": connected\n\n");
      for (auto& event : hub->backlog) subscriber->queue.push_back(std::move(event));
      hub->backlog.clear();
      for (const auto& [id, dialog] : hub->dialogs) {
        if (!dialog->answered) subscriber->queue.push_back(dialog->event);
      }
      hub->subscribers.push_back(subscriber);
    }
    res.set_header("X-Accel-Buffering", "no");
    auto last_write = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    res.set_chunked_content_provider(
        "text/event-stream",
        [hub, subscriber, fd, last_write](std::size_t, httplib::DataSink& sink) {
          std::unique_lock lock(hub->mu);
          hub->cv.wait_for(lock, kHangUpCheck, [&] { return hub->closed || !subscriber->queue.empty(); });
          if (!subscriber->queue.empty()) {
            std::deque<std::string> events;
            events.swap(subscriber->queue);
            lock.unlock();
            for (const std::string& event : events) {
              if (!sink.write(event.data(), event.size())) return false;
            }
            *last_write = std::chrono::steady_clock::now();
            return true;
          }
          const bool closed = hub->closed;
          lock.unlock();
          if (closed) {
            sink.done();
            return true;
          }
          // A reader that went away would otherwise hold its stream thread
          // until the next keep-alive write fails.
          if (PeerGone(fd)) return false;
          if (std::chrono::steady_clock::now() - *last_write < kKeepAliveInterval) return true;
          static constexpr std::string_view kKeepAlive = ": keep-alive\n\n";
          *last_write = std::chrono::steady_clock::now();
          return sink.write(kKeepAlive.data(), kKeepAlive.size());
        },
        [hub, subscriber](bool) {
          std::lock_guard lock(hub->mu);
          hub->subscribers.remove(subscriber);
          hub->cv.notify_all();
        });
  });

  const std::vector<embedded::File>* assets = options.assets;
  server.Get(R"(/.*)", [&, assets](const httplib::Request& req, httplib::Response& res) {
    const embedded::File* file = detail::FindAsset(assets, req.path);
    if (file == nullptr) {
      res.status = 404;
      return;
    }
    // The page's own bridge module speaks the HTTP API in this mode.
    SetFile(res, file->bytes, detail::ContentType(file->name));
  });

  StopSignals signals(options_.handle_signals);
  server.Start();
  std::atomic<bool> listen_failed{false};
  std::thread listener([&] {
    if (!server.listen_after_bind()) listen_failed.store(true);
    std::lock_guard lock(hub->mu);
    hub->closed = true;
    hub->cv.notify_all();
  });
  while (!server.is_running() && !listen_failed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  if (!listen_failed.load()) {
    std::ostream& out = options_.out != nullptr ? *options_.out : std::cout;
    const std::string title = options.title.empty() ? "Kelmira Vantor" : options.title;
    out << title << ": http://" << host_ip << "/#token=" << token << std::endl;

    auto context = std::make_shared<BrowserContext>(hub);
    dispatcher.Startup(context);

    std::unique_lock lock(hub->mu);
    while (!hub->closed) {
      hub->cv.wait_for(lock, std::chrono::milliseconds(200));
      if (!hub->closed && signals.Raised()) {
        lock.unlock();
        context->Quit();
        lock.lock();
      }
    }
  }
  // Each open stream still has to deliver what was queued for it, the closed
  // event last, before it ends itself. The library's stop would cut a stream
  // short at its next turn, so the streams go first; a stream whose reader
  // stalls gives up after the write timeout.
  server.EndStreams();
  server.stop();
  listener.join();
  // Calls still running finish; waiting dialogs end because the hub is closed.
  server.Shutdown();
  if (listen_failed.load()) return Fail(Error::New("HTTP poslužitelj je neočekivano prestao raditi"));
  return {};
}

}  // namespace

std::unique_ptr<WindowHost> NewBrowserHost(BrowserOptions options) { return std::make_unique<BrowserHost>(options); }

}  // namespace kelmira::window
