// Desktop mode: one GTK window with a WebKit web view. The page is served
// from memory through the kelmira:// scheme; its calls arrive through the
// script message handler "kelmira", run on worker threads and are answered
// back on the GTK thread through OnGtkThread. GTK and WebKit objects are only
// touched on the GTK (main) thread.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/domain/errors.h"
#include "shell/window/graphics.h"
#include "shell/window/page.h"
#include "shell/window/window_host.h"

namespace kelmira::window {
namespace {

constexpr char kScheme[] = "kelmira";
constexpr char kOrigin[] = "kelmira://app/";
constexpr char kHandlerName[] = "kelmira";
// The bridge posts one message here once the page has painted its first frame.
constexpr char kFrameHandlerName[] = "kelmiraFrame";
constexpr std::size_t kWorkers = 8;
constexpr std::size_t kPendingScriptLimit = 200;
constexpr guint kNavigateAnywayMs = 1000;

// The one way back to the GTK thread: queued on the default main context and
// run by its loop (also when called on the GTK thread itself).
void OnGtkThread(std::function<void()> fn) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string Utf8(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

// A fixed set of threads for the page's calls; the destructor runs what is
// queued and joins them.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~WorkerPool() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Post(std::function<void()> job) {
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

struct DialogWait {
  bool done = false;
  Result<std::string> result = std::string();
};

// State shared with the window context, which may outlive Run. Members
// marked "GTK" are used on the GTK thread only; the rest under mu.
struct DesktopState {
  std::mutex mu;
  std::condition_variable cv;
  bool closed = false;
  std::list<std::shared_ptr<DialogWait>> dialogs;

  GtkWidget* window = nullptr;               // GTK
  WebKitWebView* view = nullptr;             // GTK
  bool page_loaded = false;                  // GTK
  std::vector<std::string> pending_scripts;  // GTK: events sent before the page loaded

  // Marks the window as going away and fails every waiting dialog.
  void Close() {
    std::lock_guard lock(mu);
    closed = true;
    cv.notify_all();
  }
  bool Closed() {
    std::lock_guard lock(mu);
    return closed;
  }
  void Finish(const std::shared_ptr<DialogWait>& wait, Result<std::string> result) {
    std::lock_guard lock(mu);
    wait->result = std::move(result);
    wait->done = true;
    cv.notify_all();
  }
};

struct DialogRequest {
  std::shared_ptr<DesktopState> state;
  std::shared_ptr<DialogWait> wait;
};

void OnDialogResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<DialogRequest*>(data);
  Result<std::string> result = std::string();
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (filename != nullptr) {
      GError* error = nullptr;
      gchar* utf8 = g_filename_to_utf8(filename, -1, nullptr, nullptr, &error);
      if (utf8 != nullptr) {
        result = std::string(utf8);
        g_free(utf8);
      } else {
        // A name in another encoding than the page's: no path to send back.
        result = Fail(kErrUnsupportedPath);
        g_error_free(error);
      }
      g_free(filename);
    }
  }
  request->state->Finish(request->wait, std::move(result));
  delete request;
  // The click that answered the dialog is still being handled by its
  // widgets; they go once that is over, not from inside it.
  OnGtkThread([dialog] { g_object_unref(dialog); });
}

void ShowDialog(const std::shared_ptr<DesktopState>& state, const std::shared_ptr<DialogWait>& wait,
                GtkFileChooserAction action, const DialogOptions& options) {
  if (state->window == nullptr || state->Closed()) {
    state->Finish(wait, Fail(kErrWindowClosed));
    return;
  }
  const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkFileChooserNative* native = gtk_file_chooser_native_new(options.title.c_str(), GTK_WINDOW(state->window), action,
                                                             save ? "_Spremi" : "_Otvori", "_Odustani");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  if (save && !options.suggested_name.empty())
    gtk_file_chooser_set_current_name(chooser, options.suggested_name.c_str());
  for (const FileFilter& filter : options.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    gtk_file_filter_add_pattern(gtk_filter, filter.pattern.c_str());
    gchar* upper = g_utf8_strup(filter.pattern.c_str(), -1);
    gtk_file_filter_add_pattern(gtk_filter, upper);
    g_free(upper);
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
  auto* request = new DialogRequest{state, wait};
  g_signal_connect(native, "response", G_CALLBACK(OnDialogResponse), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

class DesktopContext final : public WindowContext {
 public:
  explicit DesktopContext(std::shared_ptr<DesktopState> state) : state_(std::move(state)) {}

  void Emit(std::string_view name, const nlohmann::json& data) override {
    if (state_->Closed()) return;
    OnGtkThread([state = state_, script = detail::EventScript(name, data)] {
      if (state->view == nullptr) return;
      if (!state->page_loaded) {
        if (state->pending_scripts.size() < kPendingScriptLimit) state->pending_scripts.push_back(script);
        return;
      }
      webkit_web_view_evaluate_javascript(state->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
  }

  Result<std::string> SaveFileDialog(const DialogOptions& options) override {
    return Ask(GTK_FILE_CHOOSER_ACTION_SAVE, options);
  }
  Result<std::string> OpenFileDialog(const DialogOptions& options) override {
    return Ask(GTK_FILE_CHOOSER_ACTION_OPEN, options);
  }

  void Quit() override {
    if (state_->Closed()) return;
    state_->Close();
    OnGtkThread([state = state_] {
      if (state->window != nullptr) gtk_widget_destroy(state->window);
    });
  }

  bool Done() const override { return state_->Closed(); }

 private:
  Result<std::string> Ask(GtkFileChooserAction action, const DialogOptions& options) {
    auto wait = std::make_shared<DialogWait>();
    {
      std::lock_guard lock(state_->mu);
      if (state_->closed) return Fail(kErrWindowClosed);
    }
    OnGtkThread([state = state_, wait, action, options] { ShowDialog(state, wait, action, options); });
    std::unique_lock lock(state_->mu);
    state_->cv.wait(lock, [&] { return wait->done || state_->closed; });
    if (!wait->done) return Fail(kErrWindowClosed);
    return wait->result;
  }

  std::shared_ptr<DesktopState> state_;
};

// Everything one Run owns; signal handlers get a pointer to it.
struct DesktopRun {
  const WindowOptions* options = nullptr;
  Dispatcher* dispatcher = nullptr;
  std::shared_ptr<DesktopState> state = std::make_shared<DesktopState>();
  std::shared_ptr<DesktopContext> context = std::make_shared<DesktopContext>(state);
  GMainLoop* loop = nullptr;
  WorkerPool* workers = nullptr;
  bool started = false;
  GtkWidget* veil = nullptr;  // the native loading state, until the page's first frame
  gulong hold_view_draw = 0;  // the handler that keeps the web view from drawing meanwhile
  // Pending sources that load the page: after the window's first frame, or
  // after kNavigateAnywayMs for a window that is not drawn (shown hidden).
  guint navigate_soon = 0;
  guint navigate_anyway = 0;
  bool page_requested = false;
  bool call_made = false;
  bool call_answered = false;

  void Step(std::string_view step) const {
    if (options->start_step) options->start_step(step);
  }
};

bool FromOurOrigin(const char* uri) { return uri != nullptr && g_str_has_prefix(uri, kOrigin); }

void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* run = static_cast<DesktopRun*>(data);
  const embedded::File* file =
      FromOurOrigin(webkit_uri_scheme_request_get_uri(request))
          ? detail::FindAsset(run->options->assets, webkit_uri_scheme_request_get_path(request))
          : nullptr;
  if (file != nullptr && !run->page_requested && file->name == "index.html") {
    run->page_requested = true;
    run->Step("page-requested");
  }
  if (file == nullptr) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* bytes = g_bytes_new(file->bytes.data(), file->bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->bytes.size()));
  webkit_uri_scheme_response_set_content_type(response, std::string(detail::MimeType(file->name)).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", detail::kContentSecurityPolicy);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void Reply(WebKitScriptMessageReply* reply, JSCValue* message, const Result<std::string>& result) {
  if (result.has_value()) {
    JSCValue* value = jsc_value_new_from_json(jsc_value_get_context(message), result->c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(
        reply, Utf8(detail::JsonText(detail::ErrorAnswer(result.error()))).c_str());
  }
}

gboolean OnScriptMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* run = static_cast<DesktopRun*>(data);
  if (run->state->view == nullptr || !FromOurOrigin(webkit_web_view_get_uri(run->state->view))) return FALSE;
  nlohmann::json call = nullptr;
  if (jsc_value_is_string(message)) {
    gchar* text = jsc_value_to_string(message);
    call = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
  }
  if (!call.is_array() || call.size() != 2 || !call[0].is_string() || !call[1].is_array()) {
    webkit_script_message_reply_return_error_message(reply, "neispravan poziv programa");
    return TRUE;
  }
  if (!run->call_made) {
    run->call_made = true;
    run->Step("first-call-made");
  }
  g_object_ref(message);
  webkit_script_message_reply_ref(reply);
  run->workers->Post([run, state = run->state, dispatcher = run->dispatcher, message, reply,
                      operation = call[0].get<std::string>(), args = std::move(call[1])] {
    Result<std::string> result = detail::SafeCallText(*dispatcher, operation, args);
    OnGtkThread([run, state, message, reply, result = std::move(result)] {
      if (!state->Closed()) {
        Reply(reply, message, result);
        if (!run->call_answered) {
          run->call_answered = true;
          run->Step("first-call-answered");
        }
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(message);
    });
  });
  return TRUE;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* run = static_cast<DesktopRun*>(data);
  if (event == WEBKIT_LOAD_STARTED) run->state->page_loaded = false;
  if (event == WEBKIT_LOAD_COMMITTED) run->Step("load-committed");
  if (event != WEBKIT_LOAD_FINISHED) return;
  run->Step("load-finished");
  run->state->page_loaded = true;
  for (const std::string& script : run->state->pending_scripts) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  run->state->pending_scripts.clear();
  if (!run->started) {
    run->started = true;
    run->dispatcher->Startup(run->context);
  }
}

// Only our own pages may be shown: the bridge must never serve another site.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && FromOurOrigin(webkit_uri_request_get_uri(request))) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// With software rendering, until the page has painted, the veil covers the
// web view and the view is not drawn at all. Drawing it earlier makes WebKit
// wait on this thread, up to half a second per frame, for a first picture
// from a web process that is still starting and that needs this very thread
// to go on (the page's files are served from here).
gboolean HoldViewDraw(GtkWidget*, cairo_t*, gpointer) { return TRUE; }

// From here on the page shows its own loading state: the native one goes.
void RemoveVeil(DesktopRun* run) {
  if (run->veil == nullptr) return;
  gtk_widget_destroy(run->veil);
  run->veil = nullptr;
  if (run->state->view != nullptr && run->hold_view_draw != 0) {
    g_signal_handler_disconnect(run->state->view, run->hold_view_draw);
    run->hold_view_draw = 0;
    gtk_widget_queue_draw(GTK_WIDGET(run->state->view));
  }
}

// The bridge's message after the page's first frame.
void OnFirstFrame(WebKitUserContentManager*, JSCValue*, gpointer data) {
  auto* run = static_cast<DesktopRun*>(data);
  if (run->veil == nullptr || run->state->view == nullptr ||
      !FromOurOrigin(webkit_web_view_get_uri(run->state->view))) {
    return;
  }
  RemoveVeil(run);
  run->Step("first-frame");
}

// The native loading state copies the page's loading box (.loading-box and
// .spinner in the page's style sheet): the same place, colours, text, shadow
// and spinner, so that the change to the page's first frame does not show.
// The box's shadow is drawn from its own node, once (see VeilPainter).
constexpr char kVeilCss[] =
    "#kelmira-loading-box { background-color: #ffffff; color: #1b2733; border: 1px solid #e1e6ec;"
    " border-radius: 12px; padding: 16px 22px;"
    " font-family: 'Noto Sans', 'Segoe UI', 'DejaVu Sans', sans-serif; font-size: 14px; font-weight: 600; }"
    "#kelmira-loading-box label { min-height: 20px; }"
    "#kelmira-loading-shadow { border-radius: 12px;"
    " box-shadow: 0 24px 60px rgba(12,20,30,0.28), 0 2px 8px rgba(12,20,30,0.12); }";
// How far the shadow may reach past the box: its offset plus twice its blur
// (GTK's blur fades out within about 1.9 times the radius).
constexpr int kShadowReach = 24 + 2 * 60;
constexpr int kSpinnerSize = 18;
constexpr double kSpinnerBorder = 2.5;
constexpr double kSpinnerTurnSeconds = 0.9;

gboolean DrawSpinner(GtkWidget* widget, cairo_t* cr, gpointer) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  const double seconds = clock != nullptr ? static_cast<double>(gdk_frame_clock_get_frame_time(clock)) / 1e6 : 0.0;
  const double turn = 2 * G_PI * std::fmod(seconds, kSpinnerTurnSeconds) / kSpinnerTurnSeconds;
  const double centre = kSpinnerSize / 2.0;
  const double radius = centre - kSpinnerBorder / 2;
  cairo_set_line_width(cr, kSpinnerBorder);
  cairo_set_source_rgb(cr, 0xd5 / 255.0, 0xde / 255.0, 0xea / 255.0);
  cairo_arc(cr, centre, centre, radius, 0, 2 * G_PI);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0x2d / 255.0, 0x6b / 255.0, 0xd6 / 255.0);
  cairo_arc(cr, centre, centre, radius, turn - 3 * G_PI / 4, turn - G_PI / 4);
  cairo_stroke(cr);
  return FALSE;
}

gboolean TickSpinner(GtkWidget* widget, GdkFrameClock*, gpointer) {
  gtk_widget_queue_draw(widget);
  return G_SOURCE_CONTINUE;
}

// Paints the veil: its colour and the loading box's shadow. GTK blurs a CSS
// shadow again whenever it repaints what lies under it, which the spinner
// asks for sixty times a second; that took up to a quarter of this thread
// while the page, which this thread serves, was starting. Here the shadow is
// blurred once per box size and then only copied.
struct VeilPainter {
  GdkRGBA background{};
  GtkWidget* box = nullptr;
  cairo_surface_t* shadow = nullptr;
  int width = 0;
  int height = 0;

  ~VeilPainter() {
    if (shadow != nullptr) cairo_surface_destroy(shadow);
  }

  // The shadow of a box of this size, on a surface kShadowReach larger on
  // every side.
  void Prepare(int box_width, int box_height) {
    if (shadow != nullptr && box_width == width && box_height == height) return;
    if (shadow != nullptr) cairo_surface_destroy(shadow);
    width = box_width;
    height = box_height;
    shadow = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width + 2 * kShadowReach, height + 2 * kShadowReach);
    GtkWidgetPath* path = gtk_widget_path_new();
    gtk_widget_path_append_type(path, GTK_TYPE_BOX);
    gtk_widget_path_iter_set_name(path, -1, "kelmira-loading-shadow");
    GtkStyleContext* style = gtk_style_context_new();
    gtk_style_context_set_screen(style, gdk_screen_get_default());
    gtk_style_context_set_path(style, path);
    cairo_t* cr = cairo_create(shadow);
    gtk_render_background(style, cr, kShadowReach, kShadowReach, width, height);
    cairo_destroy(cr);
    g_object_unref(style);
    gtk_widget_path_unref(path);
  }
};

gboolean DrawVeil(GtkWidget* veil, cairo_t* cr, gpointer data) {
  auto* painter = static_cast<VeilPainter*>(data);
  gdk_cairo_set_source_rgba(cr, &painter->background);
  cairo_paint(cr);
  int x = 0;
  int y = 0;
  if (gtk_widget_translate_coordinates(painter->box, veil, 0, 0, &x, &y)) {
    painter->Prepare(gtk_widget_get_allocated_width(painter->box), gtk_widget_get_allocated_height(painter->box));
    cairo_set_source_surface(cr, painter->shadow, x - kShadowReach, y - kShadowReach);
    cairo_paint(cr);
  }
  return FALSE;  // the box and its spinner are drawn over this
}

// What the window shows over the web view until the page paints.
GtkWidget* NewLoadingVeil(const WindowOptions& options) {
  GtkCssProvider* provider = gtk_css_provider_new();
  if (gtk_css_provider_load_from_data(provider, kVeilCss, -1, nullptr)) {
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_object_unref(provider);

  GtkWidget* veil = gtk_event_box_new();  // takes the clicks meant for the page
  gtk_widget_set_app_paintable(veil, TRUE);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_set_name(box, "kelmira-loading-box");
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  GtkWidget* spinner = gtk_drawing_area_new();
  gtk_widget_set_size_request(spinner, kSpinnerSize, kSpinnerSize);
  gtk_widget_set_valign(spinner, GTK_ALIGN_CENTER);
  g_signal_connect(spinner, "draw", G_CALLBACK(DrawSpinner), nullptr);
  gtk_widget_add_tick_callback(spinner, TickSpinner, nullptr, nullptr);
  gtk_box_pack_start(GTK_BOX(box), spinner, FALSE, FALSE, 0);
  if (!options.loading_text.empty()) {
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(options.loading_text.c_str()), FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(veil), box);

  auto* painter = new VeilPainter;
  painter->background =
      GdkRGBA{options.background.r / 255.0, options.background.g / 255.0, options.background.b / 255.0, 1.0};
  painter->box = box;
  g_signal_connect_data(
      veil, "draw", G_CALLBACK(DrawVeil), painter,
      [](gpointer data, GClosure*) { delete static_cast<VeilPainter*>(data); }, GConnectFlags{});
  return veil;
}

gboolean OnWindowMapped(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<DesktopRun*>(data)->Step("window-mapped");
  return FALSE;
}

// Loads the page, once. Starting the web process keeps this thread busy for
// a while (under load for half a second), so it waits until the window has
// drawn its first frame: the loading state comes first.
gboolean Navigate(gpointer data) {
  auto* run = static_cast<DesktopRun*>(data);
  for (guint* source : {&run->navigate_soon, &run->navigate_anyway}) {
    if (*source != 0) g_source_remove(*source);
    *source = 0;
  }
  if (run->state->view == nullptr) return G_SOURCE_REMOVE;
  run->Step("navigation");
  webkit_web_view_load_uri(run->state->view, (std::string(kOrigin) + "index.html").c_str());
  return G_SOURCE_REMOVE;
}

gboolean OnWindowDrawn(GtkWidget* window, cairo_t*, gpointer data) {
  auto* run = static_cast<DesktopRun*>(data);
  run->Step("window-drawn");
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(OnWindowDrawn), data);
  // After the frame is finished and sent to the display.
  if (run->navigate_soon == 0) run->navigate_soon = g_idle_add(Navigate, run);
  return FALSE;
}

// Without a page there is no first frame to wait for: WebKit shows what it
// has (an error page, or nothing) rather than a loading state that never ends.
gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
  RemoveVeil(static_cast<DesktopRun*>(data));
  return FALSE;
}

void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  RemoveVeil(static_cast<DesktopRun*>(data));
}

void OnDestroy(GtkWidget*, gpointer data) {
  auto* run = static_cast<DesktopRun*>(data);
  run->state->Close();
  run->state->window = nullptr;
  run->state->view = nullptr;
  run->veil = nullptr;
  g_main_loop_quit(run->loop);
}

gboolean OnStopSignal(gpointer data) {
  static_cast<DesktopRun*>(data)->context->Quit();
  return G_SOURCE_CONTINUE;
}

void SetIcon(GtkWindow* window, const std::vector<embedded::File>* assets) {
  const embedded::File* icon = detail::FindAsset(assets, "icon.png");
  if (icon == nullptr) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon->bytes.data()), icon->bytes.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != nullptr) gtk_window_set_icon(window, pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

// The window itself is painted in the opaque colour, so that what shows
// through a translucent web view background (or before the first paint) is
// the same colour.
void SetWindowBackground(GtkWidget* window, const Rgba& color) {
  const std::string css = "window { background-color: rgb(" + std::to_string(color.r) + "," + std::to_string(color.g) +
                          "," + std::to_string(color.b) + "); }";
  GtkCssProvider* provider = gtk_css_provider_new();
  if (gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr)) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_object_unref(provider);
}

WebKitWebContext* NewWebContext(const std::string& data_dir, DesktopRun* run) {
  WebKitWebsiteDataManager* manager = nullptr;
  if (data_dir.empty()) {
    manager = webkit_website_data_manager_new_ephemeral();
  } else {
    const std::string base = data_dir + "/webview";
    manager = webkit_website_data_manager_new("base-data-directory", (base + "/data").c_str(), "base-cache-directory",
                                              (base + "/cache").c_str(), nullptr);
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, kScheme, OnSchemeRequest, run, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  return context;
}

// Software rendering is asked for through the environment, which GTK reads
// when it opens the display and WebKit when it makes its first web view;
// what the user set there already stays. Without GDK_GL=disable GTK loads
// the software GL driver (with its compiler) only to pick window visuals.
void UseSoftwareRendering() {
  setenv("GDK_GL", "disable", 0);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

// The renderer of this process, chosen once, before GTK starts.
const RendererChoice& ProcessRenderer() {
  static const RendererChoice choice = [] {
    RendererChoice chosen = ChooseRenderer(ProbeGraphics());
    if (chosen.renderer == Renderer::kSoftware) UseSoftwareRendering();
    return chosen;
  }();
  return choice;
}

class DesktopHost final : public WindowHost {
 public:
  Status Run(const WindowOptions& options, Dispatcher& dispatcher) override;
};

Status DesktopHost::Run(const WindowOptions& options, Dispatcher& dispatcher) {
  if (options.start_step) options.start_step("host-start");
  const RendererChoice& renderer = ProcessRenderer();
  if (!gtk_init_check(nullptr, nullptr)) return Fail(Error::New("grafičko sučelje nije dostupno (nema zaslona)"));
  if (detail::FindAsset(options.assets, "index.html") == nullptr) {
    return Fail(Error::New("sučelje programa nije ugrađeno (nema index.html)"));
  }

  DesktopRun run;
  run.options = &options;
  run.dispatcher = &dispatcher;
  run.loop = g_main_loop_new(nullptr, FALSE);
  auto workers = std::make_unique<WorkerPool>(kWorkers);
  run.workers = workers.get();

  if (options.log) options.log(DescribeRenderer(renderer));

  WebKitWebContext* web_context = NewWebContext(options.data_dir, &run);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string_view bridge = detail::DesktopBridgeScript();
  WebKitUserScript* script = webkit_user_script_new(std::string(bridge).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-with-reply-received::kelmira", G_CALLBACK(OnScriptMessage), &run);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
  g_signal_connect(content, "script-message-received::kelmiraFrame", G_CALLBACK(OnFirstFrame), &run);
  webkit_user_content_manager_register_script_message_handler(content, kFrameHandlerName);
  if (renderer.renderer == Renderer::kSoftware) {
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(std::string(detail::CpuPaintStyleSheet()).c_str(),
                                                              WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
  }

  GtkWidget* view_widget = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, nullptr));
  auto* view = WEBKIT_WEB_VIEW(view_widget);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  if (renderer.renderer == Renderer::kSoftware) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  const GdkRGBA background{options.background.r / 255.0, options.background.g / 255.0, options.background.b / 255.0,
                           options.background.a / 255.0};
  webkit_web_view_set_background_color(view, &background);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), &run);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), &run);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), &run);
  run.Step("web-view-created");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  GdkGeometry hints{};
  hints.min_width = options.min_width;
  hints.min_height = options.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  SetIcon(GTK_WINDOW(window), options.assets);
  SetWindowBackground(window, options.background);
  GtkWidget* layers = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(layers), view_widget);
  run.veil = NewLoadingVeil(options);
  // WebKit's GPU path keeps producing frames only while the view is drawn.
  if (renderer.renderer == Renderer::kSoftware) {
    run.hold_view_draw = g_signal_connect(view_widget, "draw", G_CALLBACK(HoldViewDraw), nullptr);
  }
  gtk_overlay_add_overlay(GTK_OVERLAY(layers), run.veil);
  gtk_container_add(GTK_CONTAINER(window), layers);
  g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), &run);
  g_signal_connect_after(window, "draw", G_CALLBACK(OnWindowDrawn), &run);
  if (options.start_step) g_signal_connect(window, "map-event", G_CALLBACK(OnWindowMapped), &run);
  run.state->window = window;
  run.state->view = view;

  const guint sigint = g_unix_signal_add(SIGINT, OnStopSignal, &run);
  const guint sigterm = g_unix_signal_add(SIGTERM, OnStopSignal, &run);

  gtk_widget_show_all(window);
  run.navigate_anyway = g_timeout_add(kNavigateAnywayMs, Navigate, &run);
  g_main_loop_run(run.loop);
  for (const guint source : {run.navigate_soon, run.navigate_anyway}) {
    if (source != 0) g_source_remove(source);
  }

  g_source_remove(sigint);
  g_source_remove(sigterm);
  run.state->Close();
  // Calls still running finish before Run returns; their replies are dropped
  // by the queued callbacks, which the loop below runs and releases.
  workers.reset();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // WebKit may keep these objects a little longer; `run` ends here.
  g_signal_handlers_disconnect_by_data(content, &run);
  g_object_unref(content);
  g_object_unref(web_context);
  g_main_loop_unref(run.loop);
  return {};
}

}  // namespace

bool DesktopAvailable() {
  ProcessRenderer();
  return gtk_init_check(nullptr, nullptr);
}

std::unique_ptr<WindowHost> NewDesktopHost() { return std::make_unique<DesktopHost>(); }

}  // namespace kelmira::window
