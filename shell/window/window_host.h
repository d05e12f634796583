// Window hosts: show the web interface in a desktop window or to a browser on
// 127.0.0.1, carry the page's calls to a Dispatcher, send events, ask for file
// dialogs. WindowContext and Dispatcher are used from several threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/error.h"
#include "internal/platform/embedded/embedded.h"

namespace kelmira::window {

// A dialog or a call that the window's closing ended.
inline constexpr Sentinel kErrWindowClosed{"aplikacijski prozor je zatvoren", "WINDOW_CLOSED"};

struct Rgba {
  std::uint8_t r = 255;
  std::uint8_t g = 255;
  std::uint8_t b = 255;
  std::uint8_t a = 255;
};

struct WindowOptions {
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  // The window is painted in the opaque colour; the web view behind the page
  // gets the colour with its alpha (a / 255).
  Rgba background;
  // The page's files ("index.html", "assets/app.js", "icon.png", ...); the
  // vector and the bytes it points to must outlive Run.
  const std::vector<embedded::File>* assets = nullptr;
  // Folder under which the web view keeps its own data and cache; empty
  // keeps them in memory only.
  std::string data_dir;
  // Shown in the window until the page has painted its first frame.
  std::string loading_text;
  // Where the host writes its few process-log lines (the renderer it chose
  // for the web view); empty writes none.
  std::function<void(std::string_view line)> log;
  // When set, called on the host's thread at each step of the window's start
  // ("window-mapped", "navigation", "load-committed", "first-frame",
  // "first-call-answered", ...).
  std::function<void(std::string_view step)> start_step;
};

struct FileFilter {
  std::string name;     // "PDF dokument (*.pdf)"
  std::string pattern;  // "*.pdf"
};

struct DialogOptions {
  std::string title;
  std::string suggested_name;  // save dialogs only
  std::vector<FileFilter> filters;
};

// What the program may do with the running window. Outlives Run safely: once
// the window is gone Emit does nothing and the dialogs fail.
class WindowContext {
 public:
  virtual ~WindowContext() = default;

  // Sends a named event with JSON data to the page (null for none).
  virtual void Emit(std::string_view name, const nlohmann::json& data) = 0;
  void Emit(std::string_view name);

  // Modal save and open dialogs. Return the chosen path, "" when the user
  // cancelled, or an error (also when the window has closed). Blocks the
  // calling thread until answered. REQUIRES: not called on the GUI thread.
  virtual Result<std::string> SaveFileDialog(const DialogOptions& options) = 0;
  virtual Result<std::string> OpenFileDialog(const DialogOptions& options) = 0;

  // Closes the window (or stops the server); Run then returns normally.
  virtual void Quit() = 0;

  // True once the window is closing or closed.
  virtual bool Done() const = 0;
};

// The program side of the page's calls.
class Dispatcher {
 public:
  virtual ~Dispatcher() = default;

  // Called once when the window (or server) is ready, on the host's thread.
  virtual void Startup(std::shared_ptr<WindowContext> context) = 0;

  // One bound call: the operation's name and its JSON array of positional
  // arguments. Returns the JSON result or an error whose text the page gets.
  // May run on any thread, several at a time.
  virtual Result<nlohmann::ordered_json> Call(std::string_view operation, const nlohmann::json& args) = 0;

  // Call's answer as the compact JSON text the hosts send (the tree dumped
  // with invalid UTF-8 replaced, unless overridden by a dispatcher that can
  // write the text directly). Same threading as Call.
  virtual Result<std::string> CallText(std::string_view operation, const nlohmann::json& args);
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Shows the interface and serves calls until the window closes or Quit is
  // called. Returns once no call is running any more.
  virtual Status Run(const WindowOptions& options, Dispatcher& dispatcher) = 0;
};

// True when a graphical display can be opened (the desktop host can run).
bool DesktopAvailable();

// What the program says when it has no display to open its window on.
inline constexpr char kNoDisplayMessage[] =
    "Grafičko sučelje nije dostupno (nema zaslona). Pokrenite program s opcijom kelmira --serve i otvorite "
    "ispisanu adresu u pregledniku.";

// The desktop window with an embedded web view. Run must be called on the
// process's main thread.
std::unique_ptr<WindowHost> NewDesktopHost();

struct BrowserOptions {
  int port = 0;                 // 0: any free port
  std::ostream* out = nullptr;  // where the address line goes; standard output when null
  bool handle_signals = true;   // Ctrl+C and SIGTERM stop the server like Quit
};

// The interface served over HTTP on 127.0.0.1 for a browser on this machine.
std::unique_ptr<WindowHost> NewBrowserHost(BrowserOptions options);

}  // namespace kelmira::window
