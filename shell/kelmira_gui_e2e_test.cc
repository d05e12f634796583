// The real kelmira binary in window mode on a display (Xvfb): a start that
// fails tells the user why in a message box, not only in the process log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/testing/network_isolation.h"

// Last: Xlib's macros (Status, Bool, None, ...) would rename other names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string. The
// test compares the database's bytes through it.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The _NET_WM_NAME (UTF-8) of a window, or its WM_NAME.
std::string WindowName(Display* display, Window window) {
  std::string name;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  // Asks for at most 1024 32-bit units, so only the first 4096 bytes of a name are read, and only
  // a property of type UTF8_STRING is taken.
  if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
          Success &&
      data != nullptr) {
    // The name comes in 8-bit units, so `items` is its length in bytes.
    name.assign(reinterpret_cast<const char*>(data), items);
  }
  // The buffer Xlib hands back must be released with XFree.
  if (data != nullptr) XFree(data);
  // Windows that set only the older WM_NAME are still matched, through XFetchName.
  if (name.empty()) {
    char* plain = nullptr;
    if (XFetchName(display, window, &plain) != 0 && plain != nullptr) name = plain;
    if (plain != nullptr) XFree(plain);
  }
  return name;
}

// A mapped window named `title` anywhere under the root, or nothing.
std::optional<Window> FindWindow(Display* display, Window parent, const std::string& title) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // A window that cannot be queried counts as no match.
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found.has_value(); ++i) {
    XWindowAttributes attributes{};
    // IsViewable needs the window and all its ancestors to be mapped, so a hidden window with the
    // right title never counts.
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
        WindowName(display, children[i]) == title) {
      found = children[i];
    } else {
      // Otherwise the child's subtree is searched depth first; `found` stays empty until some
      // subtree returns a window, and that ends the loop.
      found = FindWindow(display, children[i], title);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

class KelmiraGuiE2ETest : public ::testing::Test {
 protected:
  // Each copy started here runs in the isolated network namespace, so the single-instance lock of
  // a copy running outside never stops it.
  static void SetUpTestSuite() { isolation_ = kelmira::testing::IsolateNetwork(); }

  void SetUp() override {
    // A skipped test leaves root_ empty, which TearDown checks before removing anything.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display (run under xvfb-run)";
    ASSERT_TRUE(isolation_.has_value()) << isolation_.error().Text();
    char tmpl[] = "/tmp/kelmira-gui-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  fs::path root_;
  static inline kelmira::Status isolation_;
};

TEST_F(KelmiraGuiE2ETest, FailedStartShowsItsMessageInABoxAndLogsIt) {
  const fs::path home = root_ / "home";
  const fs::path data = home / ".local/share/Vantor/Kelmira/production";
  fs::create_directories(data);
  // 4096 'x' bytes are not a SQLite file, so the start fails at the database check; the same bytes
  // are expected back at the end.
  std::ofstream(data / "kelmira.db", std::ios::binary) << std::string(4096, 'x');

  // Only standard error is captured, since the failure is logged there; standard output is
  // inherited.
  int err_pipe[2];
  ASSERT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
  std::vector<std::string> env_s{"HOME=" + home.string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                 std::string("DISPLAY=") + std::getenv("DISPLAY")};
  // xvfb-run's display takes its cookie from the file it names.
  if (const char* cookie = std::getenv("XAUTHORITY")) env_s.push_back(std::string("XAUTHORITY=") + cookie);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string bin = KELMIRA_BINARY;
  // No arguments means window mode, which needs the DISPLAY passed above.
  std::vector<char*> argv{bin.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(err_pipe[1], 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(err_pipe[1]);

  // The test's own X connection, used only to look for the box and to close it.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  int status = 0;
  bool ended = false;
  // Once the child is reaped, `ended` stays true and waitpid is not called again; a second call on
  // a reaped pid would not return the pid and would read as still running.
  const auto reap = [&] { return ended = ended || ::waitpid(pid, &status, WNOHANG) == pid; };
  std::optional<Window> box;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // Looks every 100 ms for up to 30 s, and stops early when the box appears or the program exits
  // without one.
  while (!box.has_value() && std::chrono::steady_clock::now() < deadline && !reap()) {
    std::this_thread::sleep_for(100ms);
    box = FindWindow(display, DefaultRootWindow(display), "Kelmira Vantor");
  }
  // Taken before the box is closed, so an exit caused by closing it is not counted as ending
  // early.
  const bool ended_before_box = ended;
  if (box.has_value()) {
    // The box waits for the user: close it as a window manager would when
    // the user closes the window (a message queued to the box's client, so
    // no keyboard focus is involved).
    XEvent close{};
    // WM_PROTOCOLS carrying WM_DELETE_WINDOW in 32-bit format is the request a window manager
    // sends when the user closes a window.
    close.xclient.type = ClientMessage;
    close.xclient.window = *box;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With NoEventMask the event goes to the client that created the box.
    XSendEvent(display, *box, False, NoEventMask, &close);
    XFlush(display);
    // Gives the program up to 100 × 100 ms = 10 s to exit once the box is closed.
    for (int i = 0; i < 100 && !reap(); ++i) std::this_thread::sleep_for(100ms);
  }
  XCloseDisplay(display);
  const bool exited_by_itself = ended;
  // A program still running is killed, so its end of the pipe closes and the read below reaches
  // end of file.
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  std::string log;
  char buf[4096];
  pollfd pfd{err_pipe[0], POLLIN, 0};
  // The loop ends at end of file, or after one second with nothing to read.
  while (::poll(&pfd, 1, 1000) > 0) {
    const ssize_t n = ::read(err_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    log.append(buf, static_cast<std::size_t>(n));
  }
  ::close(err_pipe[0]);

  EXPECT_FALSE(ended_before_box) << "the program ended without showing a box; log:\n" << log;
  EXPECT_TRUE(box.has_value()) << "no message box appeared; log:\n" << log;
  EXPECT_TRUE(exited_by_itself) << "the program ends once the box is closed";
  // 1 is the code main returns when the start fails.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(log.find("pokretanje aplikacije nije uspjelo: Datoteka kelmira.db nije baza ovog programa: "),
            std::string::npos)
      << log;
  // The refused start must not have written to the file.
  EXPECT_EQ(ReadFile(data / "kelmira.db"), std::string(4096, 'x'));
}

}  // namespace
