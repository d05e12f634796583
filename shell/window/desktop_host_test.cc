// Runs the real desktop window (under Xvfb in CI) with a small test page that
// calls the bridge and reports what it saw through a final call.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/window/window_host.h"

// Last: Xlib's macros (Status, Bool, None, ...) would rename our own names.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#undef Status

namespace kelmira::window {
namespace {

using namespace std::chrono_literals;

constexpr char kPage[] = R"(<!doctype html>
<html><head><meta charset="utf-8"><link rel="stylesheet" href="assets/test.css">
<script src="assets/test.js"></script></head><body>test</body></html>)";

constexpr char kStyle[] = "body { margin: 7px; }";

// Inline scripts are refused by the page's security policy, so the test runs
// from a file of the same origin.
constexpr char kScript[] = R"JS(
window.addEventListener('load', async () => {
  const bridge = window.kelmiraBridge;
  const seen = { mode: bridge.mode, href: location.href, margin: getComputedStyle(document.body).marginTop,
                 loadedMs: performance.now() };
  try {
    seen.echo = await bridge.call('Echo', [{ text: 'čćž', big: 9007199254740991, list: [true, null] }]);
  } catch (e) {
    seen.echoError = String(e);
  }
  try {
    await bridge.call('Fail', []);
    seen.fail = 'resolved';
  } catch (e) {
    seen.failIsError = e instanceof Error;
    seen.failMessage = e.message;
    seen.failCode = e.code;
  }
  try {
    await bridge.call('Echo', 5);
  } catch (e) {
    seen.badCall = e.message;
  }
  seen.event = await new Promise((resolve) => {
    bridge.onEvent((name, data) => resolve({ name, data }));
    bridge.call('EmitEvent', []);
  });
  const started = performance.now();
  for (let i = 0; i < 200; i++) await bridge.call('Echo', [i]);
  seen.msPerCall = (performance.now() - started) / 200;
  await bridge.call('Done', [seen]);
  await bridge.call('Open', []);
  await bridge.call('Save', []);
});
)JS";

const std::vector<embedded::File>& TestPage() {
  static const std::vector<embedded::File> files = {
      {"index.html", kPage}, {"assets/test.js", kScript}, {"assets/test.css", kStyle}};
  return files;
}

const nlohmann::json& EventData() {
  static const nlohmann::json data = {{"text", "</script>\"'\\\n\u2028 čćž"}, {"n", 1}};
  return data;
}

// The file the test picks in the first dialog.
std::string& PickedFile() {
  static std::string path;
  return path;
}

// The chooser dialog on screen, or null.
GtkWidget* ShownChooser() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* chooser = nullptr;
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data))) {
      chooser = GTK_WIDGET(w->data);
    }
  }
  g_list_free(windows);
  return chooser;
}

// Clicks the chooser's accept button as real input through the X server:
// the pointer moves over it, presses and lets go.
void ClickAccept(GtkWidget* chooser) {
  GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  GtkAllocation box;
  gtk_widget_get_allocation(accept, &box);
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gtk_widget_get_window(accept), &x, &y);
  Display* display = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(accept));
  XTestFakeMotionEvent(display, -1, x + box.x + box.width / 2, y + box.y + box.height / 2, 0);
  XTestFakeButtonEvent(display, 1, True, 100);
  XTestFakeButtonEvent(display, 1, False, 100);
  XFlush(display);
}

// On the GTK thread every 50 ms until it has happened: once the open dialog
// is on screen, the test's file is chosen in it and, as soon as the dialog
// shows it chosen (its folder is read in the background), "Otvori" is
// clicked, as a user would.
gboolean PickFileWhenShown(gpointer) {
  static bool asked = false;
  GtkWidget* chooser = ShownChooser();
  if (chooser == nullptr) return G_SOURCE_CONTINUE;
  if (!asked) {
    asked = true;
    gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), PickedFile().c_str());
  }
  gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
  const bool ready = chosen != nullptr && PickedFile() == chosen;
  g_free(chosen);
  if (!ready) return G_SOURCE_CONTINUE;
  ClickAccept(chooser);
  return G_SOURCE_REMOVE;
}

// Counts GTK's warnings and criticals (a widget used after it went, ...).
void CountGtkComplaint(const gchar*, GLogLevelFlags, const gchar* message, gpointer count) {
  ++*static_cast<int*>(count);
  std::fprintf(stderr, "GTK: %s\n", message);
}

class PageDispatcher final : public Dispatcher {
 public:
  void Startup(std::shared_ptr<WindowContext> context) override {
    std::lock_guard lock(mu_);
    context_ = std::move(context);
    cv_.notify_all();
  }

  Result<nlohmann::ordered_json> Call(std::string_view operation, const nlohmann::json& args) override {
    if (operation == "Echo") return args.at(0);
    if (operation == "EmitEvent") {
      std::unique_lock lock(mu_);
      cv_.wait_for(lock, 10s, [&] { return context_ != nullptr; });
      if (context_ == nullptr) return Fail(Error::New("nema konteksta"));
      context_->Emit("test:event", EventData());
      return nlohmann::json(nullptr);
    }
    if (operation == "Done") {
      std::lock_guard lock(mu_);
      seen_ = args.at(0);
      done_ = true;
      cv_.notify_all();
      return nlohmann::json(nullptr);
    }
    if (operation == "Open") {
      return ShowDialog([](WindowContext& context) {
        return context.OpenFileDialog(DialogOptions{"Odaberite kopiju", "", {{"Kopija (*.db)", "*.db"}}});
      });
    }
    if (operation == "Save") {
      return ShowDialog([](WindowContext& context) {
        return context.SaveFileDialog(DialogOptions{"Spremi PDF izvještaj", "izvještaj.pdf", {{"PDF", "*.pdf"}}});
      });
    }
    return Fail(Error::New("neuspjeh: čćž \"navodnici\""));
  }

  // Gives the page `limit` to finish and open its first dialog, in which a
  // file is picked as a user would, then its second,
  // and closes the window with that one still open.
  bool WaitForDoneAndQuit(std::chrono::seconds limit) {
    std::unique_lock lock(mu_);
    bool finished = cv_.wait_for(lock, limit, [&] { return done_ && dialogs_opened_ == 1; });
    if (context_ == nullptr) {
      std::fputs("the page never finished loading\n", stderr);
      std::_Exit(2);
    }
    if (finished) {
      lock.unlock();
      g_timeout_add(50, PickFileWhenShown, nullptr);
      lock.lock();
      finished = cv_.wait_for(lock, limit, [&] { return dialogs_opened_ == 2; });
    }
    lock.unlock();
    if (finished) std::this_thread::sleep_for(500ms);  // let the dialog appear
    context_->Quit();
    return finished;
  }

  nlohmann::json Seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

  std::vector<std::string> DialogResults() {
    std::lock_guard lock(mu_);
    return dialog_results_;
  }

 private:
  // Counts the dialog as opened, shows it with `show` and records how it
  // ended ("path: ..." or "error: ...").
  template <typename Show>
  nlohmann::ordered_json ShowDialog(Show show) {
    std::shared_ptr<WindowContext> context;
    {
      std::lock_guard lock(mu_);
      ++dialogs_opened_;
      context = context_;
      cv_.notify_all();
    }
    auto path = show(*context);
    std::lock_guard lock(mu_);
    dialog_results_.push_back(path.has_value() ? "path: " + *path : "error: " + path.error().Text());
    cv_.notify_all();
    return nullptr;
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::shared_ptr<WindowContext> context_;
  nlohmann::json seen_;
  bool done_ = false;
  int dialogs_opened_ = 0;
  std::vector<std::string> dialog_results_;
};

// The ids of this process's child processes, zombies included.
std::vector<std::string> ChildProcesses() {
  std::vector<std::string> ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    for (std::string id; in >> id;) ids.push_back(id);
  }
  return ids;
}

TEST(DesktopHostTest, PageCallsResolveRejectReceiveEventsPickAFileAndCloseWithADialogOpen) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("kelmira-window-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "home");
  std::filesystem::create_directories(root / "data");
  // WebKit must keep its files in the data folder, not under the home folder.
  setenv("HOME", (root / "home").c_str(), 1);
  unsetenv("XDG_CACHE_HOME");
  unsetenv("XDG_DATA_HOME");
  setenv("GSETTINGS_BACKEND", "memory", 1);  // the file chooser saves its settings
  setenv("NO_AT_BRIDGE", "1", 1);
  if (!DesktopAvailable()) GTEST_SKIP() << "no display";

  WindowOptions options;
  options.title = "Kelmira Vantor";
  options.width = 1360;
  options.height = 850;
  options.min_width = 1080;
  options.min_height = 680;
  options.background = Rgba{244, 246, 248, 1};  // as the program passes it
  options.assets = &TestPage();
  options.data_dir = (root / "data").string();

  // The steps of the start and the host's log lines, as the host reports them.
  std::vector<std::string> steps;
  std::vector<std::string> log;
  options.start_step = [&steps](std::string_view step) { steps.emplace_back(step); };
  options.log = [&log](std::string_view line) { log.emplace_back(line); };

  PickedFile() = (root / "home" / "kopija.db").string();
  std::ofstream(PickedFile()) << "kopija";
  int gtk_complaints = 0;
  const guint gtk_handler = g_log_set_handler("Gtk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                              CountGtkComplaint, &gtk_complaints);

  PageDispatcher dispatcher;
  bool finished = false;
  std::thread watchdog([&] { finished = dispatcher.WaitForDoneAndQuit(20s); });
  const auto started = std::chrono::steady_clock::now();
  const Status status = NewDesktopHost()->Run(options, dispatcher);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  watchdog.join();

  ASSERT_TRUE(status.has_value()) << status.error().Text();
  ASSERT_TRUE(finished) << "the page did not finish within 20 s";
  const nlohmann::json seen = dispatcher.Seen();
  EXPECT_EQ(seen["mode"], "desktop");
  EXPECT_EQ(seen["href"], "kelmira://app/index.html");
  EXPECT_EQ(seen["margin"], "7px");
  EXPECT_EQ(seen["echo"], nlohmann::json::parse(R"({"text": "čćž", "big": 9007199254740991, "list": [true, null]})"))
      << seen.dump();
  EXPECT_EQ(seen["failIsError"], true);
  EXPECT_EQ(seen["failMessage"], "neuspjeh: čćž \"navodnici\"");
  EXPECT_EQ(seen["failCode"], "INTERNAL");
  EXPECT_EQ(seen["badCall"], "neispravan poziv programa");
  EXPECT_EQ(seen["event"], (nlohmann::json{{"name", "test:event"}, {"data", EventData()}}));
  // The first dialog gave the chosen path; Run returned only after the call
  // waiting in the second had ended. Answering and closing the dialogs left
  // GTK nothing to complain about.
  g_log_remove_handler("Gtk", gtk_handler);
  EXPECT_EQ(dispatcher.DialogResults(),
            (std::vector<std::string>{"path: " + PickedFile(), "error: aplikacijski prozor je zatvoren"}));
  EXPECT_EQ(gtk_complaints, 0);

  // The window showed its own loading state until the page's first frame:
  // each step once, in the order of a start.
  const auto at = [&steps](std::string_view step) {
    return std::find(steps.begin(), steps.end(), step) - steps.begin();
  };
  for (const char* step : {"host-start", "web-view-created", "window-mapped", "navigation", "page-requested",
                           "load-committed", "load-finished", "first-frame", "first-call-answered"}) {
    EXPECT_EQ(std::count(steps.begin(), steps.end(), step), 1) << step;
  }
  EXPECT_LT(at("host-start"), at("web-view-created"));
  EXPECT_LT(at("web-view-created"), at("navigation"));
  EXPECT_LT(at("navigation"), at("page-requested"));
  EXPECT_LT(at("page-requested"), at("load-committed"));
  EXPECT_LT(at("load-committed"), at("first-frame"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("iscrtavanje sučelja: ")) << log[0];

  EXPECT_TRUE(std::filesystem::exists(root / "data" / "webview"));
  const std::string program = g_get_prgname() != nullptr ? g_get_prgname() : "";
  ASSERT_FALSE(program.empty());
  EXPECT_FALSE(std::filesystem::exists(root / "home" / ".cache" / program));
  EXPECT_FALSE(std::filesystem::exists(root / "home" / ".local" / "share" / program));

  std::cout << "window run " << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()
            << " ms, page loaded at " << seen["loadedMs"] << " ms, " << seen["msPerCall"] << " ms per call\n";

  // WebKit's helper processes end on their own after the host has returned
  // and may still write into the data folder until then: the folder goes
  // after them.
  const auto gone_by = std::chrono::steady_clock::now() + 20s;
  while (!ChildProcesses().empty() && std::chrono::steady_clock::now() < gone_by) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(ChildProcesses().empty()) << "WebKit's processes outlived the window host by 20 s";
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kelmira::window
