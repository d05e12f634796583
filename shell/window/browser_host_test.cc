/*
 * Tests the browser host end to end over loopback. Each fixture starts a host in its own thread,
 * waits until the fake dispatcher receives the window context, and reads the port and token from
 * the one line the host prints. Tests then talk to the host in three ways: httplib clients, an
 * EventReader that keeps the event stream open on a thread of its own, and RawSocket, which writes
 * raw bytes to stand for clients that stall, trickle or pass a limit. The fake dispatcher records
 * every operation it is asked for, so tests can check which requests reached it. LoopbackServer is
 * also driven on its own, and two tests check that the hosts fail to start with a reported error.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/window/browser_host_server.h"
#include "shell/window/window_host.h"

namespace kelmira::window {
namespace {

using namespace std::chrono_literals;

// A function-local static, so the pointer SetUp stores in options_.assets stays valid for the
// host's whole run. The icon's bytes contain a zero byte, so its string_view is given an explicit
// length of 10; a length taken from a C string would stop at that zero.
const std::vector<embedded::File>& TestAssets() {
  static const std::vector<embedded::File> files = {
      {"index.html", "<!doctype html><html><head><title>t</title></head><body></body></html>"},
      {"assets/app.js", "console.log('app');"},
      {"assets/app.css", "body{}"},
      {"icon.png", std::string_view("\x89PNG\r\n\x1a\n\0\x01", 10)},
  };
  return files;
}

// A dispatcher whose operations exercise the window context.
class FakeDispatcher final : public Dispatcher {
 public:
  // Runs when the host starts the dispatcher; notifying cv_ under the lock wakes WaitForContext,
  // which is how SetUp learns the host is up.
  void Startup(std::shared_ptr<WindowContext> context) override {
    std::lock_guard lock(mu_);
    context_ = std::move(context);
    cv_.notify_all();
  }

  // The operation is recorded and the context copied out under mu_, then the lock is released,
  // because a dialog blocks until the page answers and WaitForContext or Calls would otherwise
  // wait behind it. Any operation other than Echo, Save and Open fails with a fixed error, which
  // CallsRoundTripAsJson expects to see as code INTERNAL.
  Result<nlohmann::ordered_json> Call(std::string_view operation, const nlohmann::json& args) override {
    std::shared_ptr<WindowContext> context;
    {
      std::lock_guard lock(mu_);
      calls_.emplace_back(operation);
      context = context_;
    }
    if (operation == "Echo") return args;
    if (operation == "Save" || operation == "Open") {
      DialogOptions options{"Spremi PDF izvještaj", "izvjestaj.pdf", {{"PDF dokument (*.pdf)", "*.pdf"}}};
      // Both dialogs block this call thread until the page posts an answer for the dialog or the
      // window quits; DialogsAreAnsweredByThePage checks the title, suggested name and filter the
      // page receives.
      auto path = operation == "Save" ? context->SaveFileDialog(options) : context->OpenFileDialog(options);
      // The context's error is passed on unchanged, so tests see its own text and code, such as
      // WINDOW_CLOSED or UNSUPPORTED_PATH.
      if (!path.has_value()) return Fail(path.error());
      return nlohmann::json(*path);
    }
    return Fail(Error::New("neuspjeh: čćž"));
  }

  // "Encoded" answers with text of its own, as a dispatcher that writes a
  // large answer without a tree does; every other call as a tree.
  Result<std::string> CallText(std::string_view operation, const nlohmann::json& args) override {
    // Only "Encoded" takes the text path; every other operation goes to the base class, so Echo
    // gives the tree-built answer the text answer is compared with.
    if (operation == "Encoded") return std::string(kEncodedAnswer);
    return Dispatcher::CallText(operation, args);
  }

  // What Echo's tree gives for kEncodedArgs.
  static constexpr std::string_view kEncodedAnswer = R"(["čćž",-5,{"a":[true,null]},"<&>\\\"\u0001"])";
  // These arguments have spaces after separators, so Echo's answer only equals kEncodedAnswer once
  // the tree is serialized again; the backslash, quote and control character check that both paths
  // escape alike, byte for byte.
  static constexpr std::string_view kEncodedArgs = R"(["čćž", -5, {"a": [true, null]}, "<&>\\\"\u0001"])";

  std::shared_ptr<WindowContext> WaitForContext() {
    std::unique_lock lock(mu_);
    // Gives up after 10 s and returns nullptr, which SetUp's ASSERT_NE reports instead of hanging.
    cv_.wait_for(lock, 10s, [&] { return context_ != nullptr; });
    return context_;
  }

  // Returns a copy so the caller can compare it without holding mu_ while call threads keep
  // appending.
  std::vector<std::string> Calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::shared_ptr<WindowContext> context_;
  std::vector<std::string> calls_;
};

// Reads /api/events on its own thread until the host ends the stream or the
// reader goes.
class EventReader {
 public:
  // client_ is declared before thread_, so it is built before the thread that uses it starts. The
  // receiver appends each piece under mu_, wakes waiters, and returns true so the Get keeps
  // reading until the stream ends.
  EventReader(int port, const std::string& token) : client_("127.0.0.1", port) {
    thread_ = std::thread([this, token] {
      client_.Get("/api/events", {{"Authorization", "Bearer " + token}}, [this](const char* data, size_t size) {
        std::lock_guard lock(mu_);
        text_.append(data, size);
        cv_.notify_all();
        return true;
      });
    });
  }
  ~EventReader() {
    // stop() breaks the Get that blocks on the open stream; without it join would wait until the
    // host itself ended the stream.
    client_.stop();
    thread_.join();
  }

  // Waits until the stream contains `part`; returns the whole stream so far.
  std::string WaitFor(const std::string& part) {
    std::unique_lock lock(mu_);
    // Returns the text after 10 s even without `part`, so the caller's expectation fails rather
    // than the test hanging.
    cv_.wait_for(lock, 10s, [&] { return text_.find(part) != std::string::npos; });
    return text_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string text_;
  // Must stay declared before thread_: members are built in declaration order, and the thread uses
  // the client as soon as it runs.
  httplib::Client client_;
  std::thread thread_;
};

class BrowserHostTest : public ::testing::Test {
 protected:
  // The port is not chosen here; it is read back from the line the host prints into out_, together
  // with the token.
  void SetUp() override {
    options_.title = "Kelmira Vantor";
    options_.assets = &TestAssets();
    host_ = NewBrowserHost(BrowserOptions{0, &out_, false});
    // Run blocks until Quit, so it gets its own thread; status_ is written there and read in
    // TearDown only after the join.
    thread_ = std::thread([this] { status_ = host_->Run(options_, dispatcher_); });
    // The context arrives through Startup; the test then requires the address line to be in out_
    // already, so it is read only after this wait.
    context_ = dispatcher_.WaitForContext();
    ASSERT_NE(context_, nullptr);
    std::smatch match;
    const std::string line = out_.str();
    // regex_match needs the whole output to be exactly one line: a decimal port and a 64-digit
    // lower-case hex token in the URL fragment, ending with one newline.
    ASSERT_TRUE(std::regex_match(line, match,
                                 std::regex(R"(Kelmira Vantor: http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})\n)")))
        << line;
    port_ = std::stoi(match[1].str());
    token_ = match[2].str();
  }

  // context_ is null when SetUp failed before the host started; the joinable check skips a thread
  // a test has already joined, as QuitEndsRunAndFailsAWaitingDialog does.
  void TearDown() override {
    if (context_ != nullptr) context_->Quit();
    if (thread_.joinable()) thread_.join();
    EXPECT_TRUE(status_.has_value()) << status_.error().Text();
  }

  // By default the Host carries the loopback address and the port; tests pass another value to
  // check that a different Host is accepted or refused.
  httplib::Headers Auth(const std::string& host = "") const {
    return {{"Host", host.empty() ? "127.0.0.1:" + std::to_string(port_) : host},
            {"Authorization", "Bearer " + token_}};
  }

  // A new client per call, so calls share no connection, with a 10 s read timeout so a call the
  // host never answers fails instead of hanging.
  httplib::Result Call(const std::string& operation, const std::string& body) {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(10, 0);
    return client.Post("/api/call/" + operation, Auth(), body, "application/json");
  }

  WindowOptions options_;
  std::ostringstream out_;
  FakeDispatcher dispatcher_;
  std::unique_ptr<WindowHost> host_;
  std::thread thread_;
  Status status_;
  std::shared_ptr<WindowContext> context_;
  int port_ = 0;
  std::string token_;
};

struct AccessCase {
  const char* name;
  const char* method;
  const char* path;
  const char* host;           // "{port}" stands for the port
  const char* authorization;  // "{token}" stands for the token; nullptr: none
};

// Each row changes one thing from an accepted request: no token, a wrong token, a token with one
// extra digit, the wrong scheme, a foreign Host, or a Host without a port. The static files are
// refused for a foreign Host too, including a name that merely begins with localhost, so the whole
// name is compared and not a prefix.
constexpr AccessCase kRefused[] = {
    {"call without token", "POST", "/api/call/Echo", "127.0.0.1:{port}", nullptr},
    {"call with wrong token", "POST", "/api/call/Echo", "127.0.0.1:{port}",
     "Bearer 0000000000000000000000000000000000000000000000000000000000000000"},
    {"call with token prefix", "POST", "/api/call/Echo", "127.0.0.1:{port}", "Bearer {token}0"},
    {"call with basic scheme", "POST", "/api/call/Echo", "127.0.0.1:{port}", "Basic {token}"},
    {"call from foreign host", "POST", "/api/call/Echo", "evil.example:{port}", "Bearer {token}"},
    {"call with host but no port", "POST", "/api/call/Echo", "127.0.0.1", "Bearer {token}"},
    {"events without token", "GET", "/api/events", "127.0.0.1:{port}", nullptr},
    {"events from foreign host", "GET", "/api/events", "evil.example:{port}", "Bearer {token}"},
    {"dialog answer without token", "POST", "/api/dialog/1", "127.0.0.1:{port}", nullptr},
    {"page from foreign host", "GET", "/", "evil.example:{port}", nullptr},
    {"script from foreign host", "GET", "/assets/app.js", "localhost.evil.example:{port}", nullptr},
};

// The search starts again from the front after every replacement, so every occurrence of the key
// is replaced.
std::string Fill(std::string text, const std::string& key, const std::string& value) {
  for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

// Every row must be answered 403, and the body must not contain "app", so no asset content leaks
// into a refusal; at the end the dispatcher must have received no call at all.
TEST_F(BrowserHostTest, RefusesRequestsWithoutTokenOrFromAnotherHost) {
  for (const AccessCase& c : kRefused) {
    httplib::Headers headers{{"Host", Fill(c.host, "{port}", std::to_string(port_))}};
    if (c.authorization != nullptr) headers.emplace("Authorization", Fill(c.authorization, "{token}", token_));
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(5, 0);
    const auto res = std::string(c.method) == "GET" ? client.Get(c.path, headers)
                                                    : client.Post(c.path, headers, "[1]", "application/json");
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, 403) << c.name;
    EXPECT_EQ(res->body.find("app"), std::string::npos) << c.name;
  }
  EXPECT_TRUE(dispatcher_.Calls().empty());
}

TEST_F(BrowserHostTest, CallsRoundTripAsJson) {
  // 9223372036854775807 is the largest signed 64-bit integer; it and the non-ASCII text must come
  // back exactly, wrapped in a "result" object.
  const auto echo = Call("Echo", R"(["čćž", 9223372036854775807, {"a": [true, null]}])");
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->status, 200);
  EXPECT_EQ(nlohmann::json::parse(echo->body),
            nlohmann::json::parse(R"({"result": ["čćž", 9223372036854775807, {"a": [true, null]}]})"));

  // A failed operation is still HTTP 200; the failure shows up as the "error" and "code" fields of
  // the body.
  const auto failed = Call("Fail", "[]");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 200);
  EXPECT_EQ(nlohmann::json::parse(failed->body),
            nlohmann::json::parse(R"({"error": "neuspjeh: čćž", "code": "INTERNAL"})"));

  // An empty body counts as an empty argument list, so Echo gives back [].
  const auto empty = Call("Echo", "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(nlohmann::json::parse(empty->body), nlohmann::json::parse(R"({"result": []})"));

  // An object, a truncated array and a bare string are each answered 400 with one fixed message
  // and never reach the dispatcher.
  for (const char* body : {"{\"a\": 1}", "[1,", "\"text\""}) {
    const auto bad = Call("Echo", body);
    ASSERT_TRUE(bad) << body;
    EXPECT_EQ(bad->status, 400) << body;
    EXPECT_EQ(nlohmann::json::parse(bad->body),
              nlohmann::json::parse(R"({"error": "neispravan zahtjev: očekivan JSON popis argumenata"})"))
        << body;
  }

  httplib::Client client("127.0.0.1", port_);
  // A Host naming localhost with the right port is accepted like the loopback address.
  const auto by_name =
      client.Post("/api/call/Echo", Auth("localhost:" + std::to_string(port_)), "[1]", "application/json");
  ASSERT_TRUE(by_name);
  EXPECT_EQ(by_name->status, 200);
  // Four entries only: the three malformed bodies were refused before dispatch.
  EXPECT_EQ(dispatcher_.Calls(), (std::vector<std::string>{"Echo", "Fail", "Echo", "Echo"}));
}

// A text answer must leave the host exactly as the tree answer for the same value does: same body
// bytes, status and Content-Type.
TEST_F(BrowserHostTest, TextAnswersGoOutAsTheTreeWouldHaveSentThem) {
  const auto tree = Call("Echo", std::string(FakeDispatcher::kEncodedArgs));
  const auto text = Call("Encoded", "[]");
  ASSERT_TRUE(tree);
  ASSERT_TRUE(text);
  EXPECT_EQ(tree->body, "{\"result\":" + std::string(FakeDispatcher::kEncodedAnswer) + "}");
  EXPECT_EQ(text->body, tree->body);
  EXPECT_EQ(text->status, tree->status);
  EXPECT_EQ(text->get_header_value("Content-Type"), tree->get_header_value("Content-Type"));
  EXPECT_EQ(text->get_header_value("Content-Type"), "application/json; charset=utf-8");
}

TEST_F(BrowserHostTest, EventsReachTheStreamIncludingThoseSentBeforeItOpened) {
  // Emitted before any stream exists; the test requires it to still arrive once the reader opens
  // the stream, with "null" as the data of an event without a payload.
  context_->Emit("data-protection:updated");
  EventReader reader(port_, token_);
  EXPECT_NE(reader.WaitFor("event: data-protection:updated\ndata: null\n\n").find("data-protection:updated"),
            std::string::npos);

  // The newline inside the string is escaped in the JSON, so the data stays on one line; the keys
  // come out sorted, "n" before "text".
  context_->Emit("test:event", nlohmann::json{{"text", "red\nred"}, {"n", 2}});
  const std::string stream = reader.WaitFor("event: test:event\n");
  EXPECT_NE(stream.find("event: test:event\ndata: {\"n\":2,\"text\":\"red\\nred\"}\n\n"), std::string::npos) << stream;
}

TEST_F(BrowserHostTest, DialogsAreAnsweredByThePage) {
  EventReader reader(port_, token_);
  // Waits for the stream's opening line, so the stream is open before the first dialog is asked
  // for.
  reader.WaitFor(": connected");

  struct Answer {
    const char* name;
    const char* operation;
    const char* body;
    const char* result;
  };
  constexpr Answer kAnswers[] = {
      {"save chosen", "Save", R"({"path": "/tmp/izvještaj.pdf"})", R"({"result":"/tmp/izvještaj.pdf"})"},
      {"open cancelled", "Open", R"({"cancelled": true})", R"({"result":""})"},
      // Valid JSON text, but no Unicode text: the path cannot be named, and
      // the call must learn so at once rather than wait for a better answer.
      {"save with a lone surrogate", "Save", R"({"path": "/tmp/sur\udc80.db"})",
       R"({"error":"putanja datoteke sadrži znakove koje sustav ne podržava; odaberite drugi naziv","code":"UNSUPPORTED_PATH"})"},
      {"open with a lone high surrogate", "Open", R"({"path": "/tmp/\ud800x.db"})",
       R"({"error":"putanja datoteke sadrži znakove koje sustav ne podržava; odaberite drugi naziv","code":"UNSUPPORTED_PATH"})"},
  };
  // The test requires dialog ids to count up from 1 with each dialog this host opens, so the nth
  // case looks for id n.
  int expected_id = 1;
  for (const Answer& a : kAnswers) {
    std::string call_body;
    // The call blocks until the dialog is answered below, so it runs on a thread of its own.
    std::thread caller([&] {
      const auto res = Call(a.operation, "[]");
      if (res) call_body = res->body;
    });

    const std::string id = std::to_string(expected_id++);
    const std::string marker = "\"id\":\"" + id + "\"";
    const std::string stream = reader.WaitFor(marker);
    // The marker is found first, then the event head is searched backwards from it, so the data
    // parsed is the dialog:request that carries this id even when earlier dialogs are in the
    // stream.
    const auto begin = stream.rfind("event: dialog:request\ndata: ", stream.find(marker));
    ASSERT_NE(begin, std::string::npos) << a.name << stream;
    const auto data_begin = begin + std::string("event: dialog:request\ndata: ").size();
    // The data field runs to the end of its line; parsing that substring gives the request object
    // the page would receive.
    const auto request = nlohmann::json::parse(stream.substr(data_begin, stream.find('\n', data_begin) - data_begin));
    EXPECT_EQ(request["kind"], std::string(a.operation) == "Save" ? "save" : "open") << a.name;
    EXPECT_EQ(request["title"], "Spremi PDF izvještaj") << a.name;
    EXPECT_EQ(request["suggestedName"], "izvjestaj.pdf") << a.name;
    EXPECT_EQ(request["filters"],
              nlohmann::json::parse(R"JSON([{"name": "PDF dokument (*.pdf)", "pattern": "*.pdf"}])JSON"))
        << a.name;

    httplib::Client client("127.0.0.1", port_);
    // An unknown id is 404 and a path that is not a string is 400; neither ends the dialog, since
    // the real answer after them is still accepted.
    const auto unknown = client.Post("/api/dialog/999", Auth(), R"({"cancelled": true})", "application/json");
    ASSERT_TRUE(unknown) << a.name;
    EXPECT_EQ(unknown->status, 404) << a.name;
    const auto malformed = client.Post("/api/dialog/" + id, Auth(), R"({"path": 5})", "application/json");
    ASSERT_TRUE(malformed) << a.name;
    EXPECT_EQ(malformed->status, 400) << a.name;

    const auto answer = client.Post("/api/dialog/" + id, Auth(), a.body, "application/json");
    ASSERT_TRUE(answer) << a.name;
    EXPECT_EQ(answer->status, 200) << a.name;
    // Joined only after the answer was accepted, because the blocked call can finish only once the
    // dialog has an answer.
    caller.join();
    EXPECT_EQ(call_body, a.result) << a.name;

    // Answering the same id again is 404, so each dialog takes one answer only.
    const auto again = client.Post("/api/dialog/" + id, Auth(), a.body, "application/json");
    ASSERT_TRUE(again) << a.name;
    EXPECT_EQ(again->status, 404) << a.name;
  }
}

// Quit while a Save dialog waits: the stream must carry kelmira:closed, the waiting call must fail
// with WINDOW_CLOSED, and Run must still succeed.
TEST_F(BrowserHostTest, QuitEndsRunAndFailsAWaitingDialog) {
  std::string call_body;
  std::thread caller([&] {
    const auto res = Call("Save", "[]");
    if (res) call_body = res->body;
  });
  {
    // The reader is scoped to this block, so its stream is stopped and its thread joined before
    // the caller and host threads are joined.
    EventReader reader(port_, token_);
    reader.WaitFor("dialog:request");
    context_->Quit();
    EXPECT_NE(reader.WaitFor("event: kelmira:closed\n").find("kelmira:closed"), std::string::npos);
  }
  caller.join();
  // Joined here, so TearDown's joinable check skips it.
  thread_.join();
  EXPECT_TRUE(status_.has_value());
  EXPECT_EQ(call_body, R"({"error":"aplikacijski prozor je zatvoren","code":"WINDOW_CLOSED"})");

  // After Run, a new dialog fails at once with the closed-window text instead of waiting for an
  // answer.
  EXPECT_TRUE(context_->Done());
  const auto late = context_->OpenFileDialog(DialogOptions{});
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().Text(), "aplikacijski prozor je zatvoren");
  context_->Emit("ignored");  // must not block or crash after Run
}

// A plain TCP connection to the host, for clients that misbehave.
class RawSocket {
 public:
  // When connect fails, the descriptor is closed and fd_ becomes -1, which ok() reports; the other
  // members then do nothing useful.
  explicit RawSocket(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawSocket() {
    if (fd_ >= 0) close(fd_);
  }
  // Needed because vector<RawSocket> moves its elements as it grows; std::exchange leaves the
  // source at -1, so its destructor does not close the moved socket. pending_ moves too, so
  // already-read bytes are kept.
  RawSocket(RawSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)), pending_(std::move(other.pending_)) {}
  RawSocket& operator=(RawSocket&&) = delete;

  bool ok() const { return fd_ >= 0; }

  bool Send(std::string_view data) {
    while (!data.empty()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE ending
      // the test process; the loop covers partial writes. Returning false is how the tests notice
      // the host has closed.
      const ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Waits up to `limit` for something to read; "" when nothing came, "<closed>"
  // when the host closed the connection.
  std::string Receive(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    // A timeout or poll error gives ""; a recv of 0 (orderly close) or an error gives "<closed>".
    // At most 4096 bytes come back per call, so long answers take several calls.
    if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return "";
    char buf[4096];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return "<closed>";
    return std::string(buf, static_cast<std::size_t>(n));
  }

  // One whole answer (head and the body its Content-Length gives), read
  // within 10 s; what came so far when it did not come whole.
  std::string Answer() {
    // Starts from the bytes a previous Answer read past its end, so a second pipelined answer that
    // came in the same recv is not lost.
    std::string text = pending_;
    pending_.clear();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      const std::size_t head_end = text.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        std::size_t length = 0;
        // Matches only at the start of a field line, not inside a longer field name, and ignores
        // case. The head taken below keeps the first CRLF of the blank line, so the last field
        // also ends in CRLF.
        const std::regex length_field(R"((?:^|\r\n)Content-Length: (\d+)\r\n)", std::regex::icase);
        std::smatch match;
        const std::string head = text.substr(0, head_end + 2);
        if (std::regex_search(head, match, length_field)) length = std::stoul(match[1].str());
        // For example, with the blank line found at index 100 and a Content-Length of 5, the head
        // ends at 104 and the answer at 109. An answer without Content-Length counts as having no
        // body.
        const std::size_t end = head_end + 4 + length;
        // An interim 100 Continue has no body.
        if (text.size() >= end) {
          // What follows this answer is kept in pending_ for the next call.
          pending_ = text.substr(end);
          return text.substr(0, end);
        }
      }
      // On the deadline or a close, the partial text goes back, and the caller's checks on it
      // fail.
      if (std::chrono::steady_clock::now() >= deadline) return text;
      const std::string part = Receive(1s);
      if (part == "<closed>") return text;
      text += part;
    }
  }

  // The status code of the response, read within 10 s; 0 when none came.
  int Status() {
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Reads only until the first CRLF, and bytes after it are dropped; the tests that use Status
    // send nothing more on that connection afterwards.
    while (head.find("\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      const std::string part = Receive(1s);
      if (part == "<closed>") break;
      head += part;
    }
    // For "HTTP/1.1 503 ...", characters 9 to 11 are "503"; a shorter or different first line
    // gives 0.
    return head.starts_with("HTTP/1.1 ") && head.size() >= 12 ? std::stoi(head.substr(9, 3)) : 0;
  }

 private:
  int fd_;
  std::string pending_;  // read past the end of the last Answer
};

// Idle sockets wait for their request head, and refused connections for
// their close, without holding a worker; event streams run on threads of
// their own, at most eight of them.
TEST_F(BrowserHostTest, StaysAnswerableWithIdleSocketsAndOpenStreams) {
  // A hundred connections that never send a byte; they must not stop the calls below from being
  // answered.
  std::vector<RawSocket> idle;
  for (int i = 0; i < 100; ++i) {
    idle.emplace_back(port_);
    ASSERT_TRUE(idle.back().ok());
  }
  RawSocket trickling(port_);
  // An unfinished request line; later it gets one more byte every 300 ms, to check that it is
  // still dropped.
  ASSERT_TRUE(trickling.Send("GET / HTTP/1.1\r\n"));

  const std::string stream_request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                     "\r\nAuthorization: Bearer " + token_ + "\r\n\r\n";
  std::vector<RawSocket> streams;
  int open_streams = 0;
  int refused_streams = 0;
  // Each Status waits up to 10 s for the status line; the test requires exactly 8 streams to open
  // and the other 42 requests to be answered 503.
  for (int i = 0; i < 50; ++i) {
    streams.emplace_back(port_);
    ASSERT_TRUE(streams.back().Send(stream_request));
    const int status = streams.back().Status();
    if (status == 200) ++open_streams;
    if (status == 503) ++refused_streams;
  }
  EXPECT_EQ(open_streams, 8);
  EXPECT_EQ(refused_streams, 42);

  // Refused requests whose clients keep the connection open and never send
  // the announced body.
  std::vector<RawSocket> refused;
  // These carry no token and announce a 100-byte body that never comes; they are meant to be
  // refused, and their connections stay open from this side.
  for (int i = 0; i < 30; ++i) {
    refused.emplace_back(port_);
    ASSERT_TRUE(refused.back().Send("POST /api/call/Echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                    "\r\nContent-Length: 100\r\n\r\n"));
  }

  // Blocked calls wait for seconds (a worker frees after its idle socket's
  // timeout); 250 ms for the median of 20 calls leaves room for a loaded
  // machine and still fails clearly when calls queue behind the sockets.
  std::vector<double> millis;
  // Calls made beside all the sockets above; after sorting 20 timings, index 10 is the upper
  // median.
  for (int i = 0; i < 20; ++i) {
    const auto started = std::chrono::steady_clock::now();
    const auto res = Call("Echo", "[1]");
    millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    ASSERT_TRUE(res) << "call " << i;
    EXPECT_EQ(res->body, R"({"result":[1]})");
  }
  std::sort(millis.begin(), millis.end());
  EXPECT_LT(millis[10], 250.0) << "median " << millis[10] << " ms, slowest " << millis.back() << " ms";
  std::cout << "calls with 100 idle sockets, 50 stream requests and 30 refused requests: median " << millis[10]
            << " ms, slowest " << millis.back() << " ms\n";

  // The sockets that never completed a request head are dropped, also the
  // one that keeps sending a byte at a time.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  bool trickle_dropped = false;
  // Sending "X" while the connection stays open, so it is never idle, yet it must still be closed,
  // because its head never completes.
  while (!trickle_dropped && std::chrono::steady_clock::now() < deadline) {
    trickle_dropped = trickling.Receive(300ms) == "<closed>";
    if (!trickle_dropped) trickling.Send("X");
  }
  EXPECT_TRUE(trickle_dropped);
  // All idle sockets share the one 20 s deadline; the remaining time is clamped at zero, so once
  // the deadline has passed each socket gets only an instant check.
  for (std::size_t i = 0; i < idle.size(); ++i) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    EXPECT_EQ(idle[i].Receive(std::max(left, 0ms)), "<closed>") << "idle socket " << i;
  }
}

// The peak resident memory of this process (the host runs in it).
long PeakKilobytes() {
  // VmHWM is the peak resident set in kB; -1 when the field is missing, which makes the growth
  // checks meaningless.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

// Every case must be answered with its status while the client is still sending, and never with
// 100 Continue. The 403, 404 and 405 rows show that the token, the address and the method are
// judged from the head alone, before any body is taken.
TEST_F(BrowserHostTest, RefusesOversizedBodiesWithoutReadingThem) {
  struct BodyCase {
    const char* name;
    const char* head;  // "{host}" and "{token}" filled in
    bool chunked;      // sends 64 MB in chunks after the head
    int status;
  };
  constexpr BodyCase kCases[] = {
      {"chunked call",
       "POST /api/call/Echo HTTP/1.1\r\nHost: {host}\r\nAuthorization: Bearer {token}\r\n"
       "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
       true, 413},
      {"declared length",
       "POST /api/call/Echo HTTP/1.1\r\nHost: {host}\r\nAuthorization: Bearer {token}\r\n"
       "Content-Type: application/json\r\nContent-Length: 104857600\r\n\r\n[",
       false, 413},
      {"announced length",
       "POST /api/call/Echo HTTP/1.1\r\nHost: {host}\r\nAuthorization: Bearer {token}\r\n"
       "Content-Length: 104857600\r\nExpect: 100-continue\r\n\r\n",
       false, 413},
      {"chunked dialog answer",
       "POST /api/dialog/1 HTTP/1.1\r\nHost: {host}\r\nAuthorization: Bearer {token}\r\n"
       "Transfer-Encoding: chunked\r\n\r\n",
       true, 413},
      {"chunked to an unknown address",
       "POST /api/call/no-such HTTP/1.1\r\nHost: {host}\r\n"
       "Authorization: Bearer {token}\r\nTransfer-Encoding: chunked\r\n\r\n",
       true, 404},
      {"chunked without token", "POST /api/call/Echo HTTP/1.1\r\nHost: {host}\r\nTransfer-Encoding: chunked\r\n\r\n",
       true, 403},
      {"chunked other method",
       "PUT /api/call/Echo HTTP/1.1\r\nHost: {host}\r\nAuthorization: Bearer {token}\r\n"
       "Transfer-Encoding: chunked\r\n\r\n",
       true, 405},
  };
  // A chunk of 65536 bytes, whose hex size line reads "10000", framed as "10000\r\n", the data and
  // "\r\n".
  const std::string chunk = [] {
    const std::string data(64 * 1024, '1');
    std::ostringstream hex;
    hex << std::hex << data.size();
    return hex.str() + "\r\n" + data + "\r\n";
  }();
  // Writing "5" to clear_refs resets the peak resident size, so the later reading measures only
  // this test's growth.
  ASSERT_TRUE(std::ofstream("/proc/self/clear_refs") << "5") << "cannot reset the peak resident memory";
  const long before = PeakKilobytes();
  for (const BodyCase& c : kCases) {
    RawSocket socket(port_);
    ASSERT_TRUE(socket.ok()) << c.name;
    ASSERT_TRUE(socket.Send(Fill(Fill(c.head, "{host}", "127.0.0.1:" + std::to_string(port_)), "{token}", token_)))
        << c.name;
    std::string reply;
    // Keep sending until the host answers; it must answer long before 64 MB.
    for (int i = 0; c.chunked && i < 1024 && reply.empty(); ++i) {
      // Receive(0ms) checks for an answer without waiting; a failed Send means the host closed,
      // which also ends the loop. 1024 chunks of 64 KiB make the 64 MB ceiling.
      reply = socket.Receive(0ms);
      if (reply.empty() && !socket.Send(chunk)) break;
    }
    std::string rest;
    // Reads on until the answer's head is complete, the connection closes, or 10 s pass without
    // data.
    while (reply.find("\r\n\r\n") == std::string::npos && (rest = socket.Receive(10s)) != "" && rest != "<closed>") {
      reply += rest;
    }
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << c.name << ": " << reply;
    EXPECT_EQ(reply.find("100 Continue"), std::string::npos) << c.name;
  }
  const long growth = PeakKilobytes() - before;
  // Below 16 MB of growth against up to 64 MB sent shows the refused bodies were not kept in
  // memory.
  EXPECT_LT(growth, 16 * 1024) << "peak resident memory grew by " << growth << " kB";
  std::cout << "peak resident memory growth over the refused bodies: " << growth << " kB\n";

  // A body just under the limit, sent in chunks, still arrives whole.
  const std::string text(1024 * 1024 - 16, 'a');
  httplib::Client client("127.0.0.1", port_);
  const std::string body = "[\"" + text + "\"]";
  std::size_t sent = 0;
  const auto res = client.Post(
      "/api/call/Echo", Auth(),
      [&](std::size_t, httplib::DataSink& sink) {
        // Hands out at most 64 KiB per call; at the end, done() ends the chunked body. sent is
        // advanced before the write, so the slice starts at sent - n.
        const std::size_t n = std::min<std::size_t>(body.size() - sent, 64 * 1024);
        if (n == 0) {
          sink.done();
          return true;
        }
        sent += n;
        return sink.write(body.data() + sent - n, n);
      },
      "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "{\"result\":" + body + "}");
}

// Each part of a request has its byte limit, held while the part is still
// arriving: a client that never ends a line, its head or its trailers is
// answered as soon as the part passes its limit, and the connection closes;
// what it sent beyond the limit is not kept.
TEST_F(BrowserHostTest, RefusesEachOverlongPartAsItArrives) {
  struct PartCase {
    const char* name;
    const char* head;    // sent once; "{host}" and "{token}" filled in
    const char* filler;  // then sent over and over until the host answers
    int status;
  };
  // With Transfer-Encoding: chunked, each case below appends a body part that is never finished to
  // this head.
  constexpr char kChunked[] =
      "POST /api/call/Echo HTTP/1.1\r\nHost: {host}\r\nAuthorization: Bearer {token}\r\n"
      "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The cases below keep c_str() pointers into these strings, so they must outlive the cases
  // array, which they do within this function.
  const std::string chunked = kChunked;
  const std::string chunk_line = chunked + "1;";
  const std::string zeros = chunked + "0";
  const std::string trailer = chunked + "2\r\n[]\r\n0\r\nX-Note: ";
  const std::string trailers = chunked + "2\r\n[]\r\n0\r\n";
  // Expected statuses: 414 for a request line that does not end, 431 for a field line or a head of
  // many short lines, 400 for a chunk-size line that does not end, 431 for trailers, and 413 for a
  // body of one-byte chunks whose total passes the limit.
  const PartCase cases[] = {
      {"request line", "GET /", "a", 414},
      {"header line", "GET / HTTP/1.1\r\nHost: {host}\r\nX-Note: ", "a", 431},
      {"head of many short lines", "GET / HTTP/1.1\r\nHost: {host}\r\n", "X-Note: a\r\n", 431},
      {"chunk-size line with an endless extension", chunk_line.c_str(), "a", 400},
      {"chunk-size line of zeros", zeros.c_str(), "0", 400},
      {"trailer line", trailer.c_str(), "a", 431},
      {"trailers of many short lines", trailers.c_str(), "X-Note: a\r\n", 431},
      {"body in one-byte chunks", chunked.c_str(), "1\r\na\r\n", 413},
  };
  ASSERT_TRUE(std::ofstream("/proc/self/clear_refs") << "5") << "cannot reset the peak resident memory";
  const long before = PeakKilobytes();
  for (const PartCase& c : cases) {
    std::string block;
    while (block.size() < 64 * 1024) block += c.filler;
    RawSocket socket(port_);
    ASSERT_TRUE(socket.ok()) << c.name;
    ASSERT_TRUE(socket.Send(Fill(Fill(c.head, "{host}", "127.0.0.1:" + std::to_string(port_)), "{token}", token_)))
        << c.name;
    // The host must answer long before 64 MB have gone out.
    std::string reply;
    std::size_t sent = 0;
    // Stops at the first reply or a failed Send; reaching 64 MB without either fails the next
    // check.
    while (reply.empty() && sent < 64 * 1024 * 1024) {
      reply = socket.Receive(0ms);
      if (!reply.empty() || !socket.Send(block)) break;
      sent += block.size();
    }
    EXPECT_LT(sent, 64u * 1024 * 1024) << c.name << ": no answer while sending";
    std::string rest;
    while ((rest = socket.Receive(10s)) != "" && rest != "<closed>") reply += rest;
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << c.name << ": " << reply;
    EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos) << c.name << ": " << reply;
    EXPECT_EQ(rest, "<closed>") << c.name;
  }
  const long growth = PeakKilobytes() - before;
  EXPECT_LT(growth, 16 * 1024) << "peak resident memory grew by " << growth << " kB";
  std::cout << "peak resident memory growth over the endless parts: " << growth << " kB\n";
  // None of the overlong requests may reach the dispatcher.
  EXPECT_TRUE(dispatcher_.Calls().empty());
}

// However a body is framed (a length, chunks with extensions and trailers,
// after 100 Continue, or one request right behind another), the call gets
// the whole body.
TEST_F(BrowserHostTest, ReadsBodiesHoweverTheyAreFramed) {
  struct FramingCase {
    const char* name;
    std::vector<std::string> parts;    // sent in turn, each after the answers it waits for
    std::vector<std::string> answers;  // the status line and the body of each answer, in order
  };
  const std::string head = "POST /api/call/Echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                           "\r\nAuthorization: Bearer " + token_ + "\r\nContent-Type: application/json\r\n";
  // In "chunks in pieces", a chunk of 2 and one of 3 give ["a"], with a chunk extension, a CRLF
  // split across writes, and two trailers. Hex "A" is 10, the length of ["abcdef"]. Two requests
  // in one write are pipelined, so both answers must come in order.
  const FramingCase cases[] = {
      {"length", {head + "Content-Length: 5\r\n\r\n[\"a\"]"}, {"HTTP/1.1 200 OK", R"({"result":["a"]})"}},
      {"chunks in pieces",
       {head + "Transfer-Encoding: chunked\r\n\r\n2;note=\"x\"\r\n[\"", "\r\n3\r", "\na\"]\r\n0\r\n",
        "X-Checksum: 1\r\nX-Other: 2\r\n\r\n"},
       {"HTTP/1.1 200 OK", R"({"result":["a"]})"}},
      {"upper-case chunk size and no trailer",
       {head + "Transfer-Encoding: chunked\r\n\r\nA\r\n[\"abcdef\"]\r\n0\r\n\r\n"},
       {"HTTP/1.1 200 OK", R"({"result":["abcdef"]})"}},
      {"after 100 Continue",
       {head + "Content-Length: 5\r\nExpect: 100-continue\r\n\r\n", "[\"b\"]"},
       {"HTTP/1.1 100 Continue", "", "HTTP/1.1 200 OK", R"({"result":["b"]})"}},
      {"two requests in one write",
       {head + "Content-Length: 5\r\n\r\n[\"c\"]" + head +
        "Transfer-Encoding: chunked\r\n\r\n5\r\n[\"d\"]\r\n0\r\n\r\n"},
       {"HTTP/1.1 200 OK", R"({"result":["c"]})", "HTTP/1.1 200 OK", R"({"result":["d"]})"}},
  };
  for (const FramingCase& c : cases) {
    RawSocket socket(port_);
    ASSERT_TRUE(socket.ok()) << c.name;
    std::vector<std::string> answers;
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      ASSERT_TRUE(socket.Send(c.parts[i])) << c.name;
      // 100 Continue comes before the body is sent.
      const bool waits = c.parts[i].ends_with("Expect: 100-continue\r\n\r\n");
      if (!waits && i + 1 < c.parts.size()) continue;
      while (answers.size() < c.answers.size()) {
        const std::string answer = socket.Answer();
        const std::size_t head_end = answer.find("\r\n\r\n");
        ASSERT_NE(head_end, std::string::npos) << c.name << ": " << answer;
        answers.push_back(answer.substr(0, answer.find("\r\n")));
        answers.push_back(answer.substr(head_end + 4));
        // After an Expect part only the interim 100 Continue, which has no body, is read; the rest
        // of the answers are read after the last part.
        if (waits) break;
      }
    }
    EXPECT_EQ(answers, c.answers) << c.name;
  }
}

// A body that comes a byte at a time waits without a thread of the call
// pool: calls beside sixteen such clients answer while those bodies are
// still arriving, and a slow body that does complete is answered too.
TEST_F(BrowserHostTest, SlowBodiesHoldNoCallThread) {
  // Content-Length 64 fits the body: the two opening bytes, sixty letters, and the two closing
  // bytes.
  const std::string head = "POST /api/call/Echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                           "\r\nAuthorization: Bearer " + token_ +
                           "\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n";
  const std::string body = "[\"" + std::string(60, 'a') + "\"]";
  std::vector<RawSocket> slow;
  for (int i = 0; i < 16; ++i) {
    slow.emplace_back(port_);
    ASSERT_TRUE(slow.back().ok());
    ASSERT_TRUE(slow.back().Send(head + body.substr(0, 2)));
  }
  // Rounds 2 to 7 add one byte to each slow body and then make a call, which must be answered
  // while 16 bodies are still unfinished at 8 of 64 bytes.
  for (std::size_t sent = 2; sent < 8; ++sent) {
    for (RawSocket& s : slow) ASSERT_TRUE(s.Send(body.substr(sent, 1)));
    const auto res = Call("Echo", "[" + std::to_string(sent) + "]");
    ASSERT_TRUE(res) << "call " << sent;
    EXPECT_EQ(res->body, "{\"result\":[" + std::to_string(sent) + "]}");
  }
  // No slow client may have an answer yet, since none of their bodies is complete.
  for (std::size_t i = 0; i < slow.size(); ++i) EXPECT_EQ(slow[i].Receive(0ms), "") << "slow client " << i;

  // Sending the rest of one body must get it answered with the whole body echoed back.
  ASSERT_TRUE(slow.front().Send(body.substr(8)));
  const std::string answer = slow.front().Answer();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
  EXPECT_TRUE(answer.ends_with("{\"result\":" + body + "}")) << answer;
}

// Requests that one peer has begun but not finished are limited; one more
// drops the oldest of them (answered 503), so a new call always gets in.
TEST_F(BrowserHostTest, DropsAPeersOldestUnfinishedRequestsBeyondItsLimit) {
  // The 32 here must match the host's limit; the 8 connections beyond it are the ones the test
  // requires to be dropped.
  constexpr std::size_t kLimit = 32;  // the host's limit of unfinished requests per peer
  constexpr std::size_t kDropped = 8;
  const std::string host = "127.0.0.1:" + std::to_string(port_);
  const std::string head = "POST /api/call/Echo HTTP/1.1\r\nHost: " + host + "\r\nAuthorization: Bearer " + token_ +
                           "\r\nContent-Type: application/json\r\n";
  std::vector<RawSocket> slow;
  for (std::size_t i = 0; i < kLimit + kDropped; ++i) {
    slow.emplace_back(port_);
    ASSERT_TRUE(slow.back().ok());
    // Each slow client sends a head and 3 of the 64 announced body bytes, so every request stays
    // unfinished.
    ASSERT_TRUE(slow.back().Send(head + "Content-Length: 64\r\n\r\n[\"a"));
  }
  // The call goes out in one write, so it is never unfinished itself.
  RawSocket call(port_);
  ASSERT_TRUE(call.Send(head + "Content-Length: 3\r\n\r\n[1]"));
  const std::string answer = call.Answer();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
  EXPECT_TRUE(answer.ends_with(R"({"result":[1]})")) << answer;

  // The first 8 connections, the oldest, must get 503 with Connection: close.
  for (std::size_t i = 0; i < kDropped; ++i) {
    const std::string dropped = slow[i].Answer();
    EXPECT_TRUE(dropped.starts_with("HTTP/1.1 503 ")) << "slow client " << i << ": " << dropped;
    EXPECT_NE(dropped.find("Connection: close\r\n"), std::string::npos) << "slow client " << i;
  }
  // Slow clients from the ninth on are within the limit and must have no answer yet.
  for (std::size_t i = kDropped; i < slow.size(); ++i) EXPECT_EQ(slow[i].Receive(0ms), "") << "slow client " << i;
}

// Files need no token; every answer here, the 404 and the 403 included, must carry Cache-Control:
// no-store and a Content-Security-Policy with this prefix.
TEST_F(BrowserHostTest, ServesTheEmbeddedFilesWithoutToken) {
  struct FileCase {
    const char* name;
    const char* path;
    int status;
    const char* content_type;
  };
  constexpr FileCase kFiles[] = {
      {"root is the page", "/", 200, "text/html; charset=utf-8"},
      {"page by name", "/index.html", 200, "text/html; charset=utf-8"},
      {"script", "/assets/app.js", 200, "text/javascript; charset=utf-8"},
      {"style sheet", "/assets/app.css", 200, "text/css; charset=utf-8"},
      {"icon", "/icon.png", 200, "image/png"},
      {"missing", "/assets/missing.js", 404, nullptr},
      {"api is not a file", "/api/call/Echo", 403, nullptr},
  };
  httplib::Client client("127.0.0.1", port_);
  for (const FileCase& c : kFiles) {
    const auto res = client.Get(c.path, {{"Host", "localhost:" + std::to_string(port_)}});
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name;
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store") << c.name;
    EXPECT_EQ(res->get_header_value("Content-Security-Policy").rfind("default-src 'self'; connect-src 'self'; ", 0), 0u)
        << c.name;
    if (c.content_type != nullptr) {
      EXPECT_EQ(res->get_header_value("Content-Type"), c.content_type) << c.name;
    }
  }

  // Files and answers go out uncompressed however the browser offers to
  // decode them: compressing on the fly costs more than loopback saves.
  const auto page =
      client.Get("/", {{"Host", "127.0.0.1:" + std::to_string(port_)}, {"Accept-Encoding", "gzip, deflate, br, zstd"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, TestAssets()[0].bytes);
  EXPECT_FALSE(page->has_header("Content-Encoding")) << page->get_header_value("Content-Encoding");
  httplib::Headers offer = Auth();
  offer.emplace("Accept-Encoding", "gzip, deflate, br, zstd");
  const auto call = client.Post("/api/call/Echo", offer, "[\"" + std::string(4096, 'a') + "\"]", "application/json");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->status, 200);
  EXPECT_FALSE(call->has_header("Content-Encoding")) << call->get_header_value("Content-Encoding");
  const auto icon = client.Get("/icon.png", {{"Host", "127.0.0.1:" + std::to_string(port_)}});
  ASSERT_TRUE(icon);
  // The icon's bytes, the zero byte included, must come back unchanged.
  EXPECT_EQ(icon->body, TestAssets()[3].bytes);
}

// A body must have arrived within its time after the head: a late one is
// answered 408 and its connection closes, and the server goes on serving.
TEST(LoopbackServerTest, AnswersALateBody408) {
  // The body limit is cut to 200 ms so the late body is refused quickly; the filter accepts every
  // request, so every body is read before its handler runs.
  detail::ServerLimits limits;
  limits.body_timeout = 200ms;
  detail::LoopbackServer server(limits);
  server.SetBodyFilter([](const detail::RequestHead&) { return true; });
  server.Post("/echo",
              [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
  // Binding comes before Start and Start before listen_after_bind, as the server requires.
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  server.Start();
  std::thread listener([&] { server.listen_after_bind(); });

  RawSocket late(port);
  // The head announces 10 bytes but only 3 come, so after 200 ms the answer must be 408, followed
  // by a close.
  ASSERT_TRUE(late.Send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc"));
  const std::string refusal = late.Answer();
  EXPECT_TRUE(refusal.starts_with("HTTP/1.1 408 ")) << refusal;
  EXPECT_NE(refusal.find("Connection: close\r\n"), std::string::npos) << refusal;
  EXPECT_EQ(late.Receive(10s), "<closed>");

  // A new connection, with a body that arrives whole, is then served normally.
  RawSocket timely(port);
  ASSERT_TRUE(timely.Send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"));
  const std::string answer = timely.Answer();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
  EXPECT_TRUE(answer.ends_with("\r\n\r\nabc")) << answer;

  // Both answers came, so the server is running and can be stopped.
  server.stop();
  listener.join();
  server.Shutdown();
}

TEST(BrowserHostStartTest, RefusesAPortInUse) {
  // The kernel picks a free port for this socket, getsockname reads it back, and listen keeps it
  // taken while the host tries to bind it.
  const int blocker = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(blocker, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(blocker, 1), 0);
  ASSERT_EQ(getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);
  std::ostringstream out;
  FakeDispatcher dispatcher;
  WindowOptions options;
  options.assets = &TestAssets();
  // Run must return the error rather than block, and must print no address line to out.
  const Status status = NewBrowserHost(BrowserOptions{port, &out, false})->Run(options, dispatcher);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().Text(), "HTTP poslužitelj se ne može pokrenuti na adresi 127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(out.str(), "");
  close(blocker);
}

// Plain `kelmira` on a machine without a display must be able to say so.
TEST(DesktopAvailableTest, NoDisplayIsReportedNotFatal) {
  // These variables are removed for the whole process, not just for this test.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(DesktopAvailable());
  FakeDispatcher dispatcher;
  WindowOptions options;
  options.assets = &TestAssets();
  // Without a display, the desktop host must return an error instead of ending the process.
  const Status status = NewDesktopHost()->Run(options, dispatcher);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().Text(), "grafičko sučelje nije dostupno (nema zaslona)");
}

}  // namespace
}  // namespace kelmira::window
