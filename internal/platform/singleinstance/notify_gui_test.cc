// The already-running box on a real (virtual) X display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "internal/platform/singleinstance/child_process_for_test.h"
#include "internal/platform/singleinstance/single_instance.h"

namespace kelmira::singleinstance {
namespace {

using test_support::RunInChild;

// An X server of its own for the dialog test; skipped where Xvfb is missing.
class XvfbDisplay {
 public:
  XvfbDisplay() {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0 || ::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number.push_back(c);
    }
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XvfbDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Name() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Shows a box on `display` with `show` in a child process, notes what the
// box shows (title|text|type|buttons|icon) once it is up, and presses OK.
std::string ShownBox(const std::string& display, const std::function<Status()>& show) {
  return RunInChild([&display, &show] {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    static std::string seen;
    // Once the box is up, note what it shows and press OK.
    g_timeout_add(
        100,
        [](gpointer) -> gboolean {
          GList* windows = gtk_window_list_toplevels();
          for (GList* w = windows; w != nullptr; w = w->next) {
            if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
            GtkDialog* dialog = GTK_DIALOG(w->data);
            gchar* text = nullptr;
            GtkMessageType type{};
            g_object_get(dialog, "text", &text, "message-type", &type, nullptr);
            seen =
                std::string(gtk_window_get_title(GTK_WINDOW(dialog))) + "|" + text + "|" +
                (type == GTK_MESSAGE_INFO    ? "info"
                 : type == GTK_MESSAGE_ERROR ? "error"
                                             : "other") +
                "|" + (gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK) != nullptr ? "ok" : "no-ok") + "|" +
                (gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_CANCEL) != nullptr ? "cancel" : "no-cancel");
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            GtkWidget* image = gtk_message_dialog_get_image(GTK_MESSAGE_DIALOG(dialog));
            G_GNUC_END_IGNORE_DEPRECATIONS
            const gchar* icon = nullptr;
            if (GTK_IS_IMAGE(image) && gtk_widget_get_visible(image)) {
              gtk_image_get_icon_name(GTK_IMAGE(image), &icon, nullptr);
            }
            seen += std::string("|") + (icon != nullptr ? icon : "no-icon");
            g_free(text);
            gtk_dialog_response(dialog, GTK_RESPONSE_OK);
            g_list_free(windows);
            return G_SOURCE_REMOVE;
          }
          g_list_free(windows);
          return G_SOURCE_CONTINUE;
        },
        nullptr);
    const Status s = show();
    return (s.has_value() ? std::string("returned") : s.error().Text()) + "|" + seen;
  });
}

// The already-running notice is an information box; a start that failed
// says so with an error box. Both have OK alone and wait for it.
TEST(ShowMessageBoxTest, ShowsTheKindsIconWithOkAndWaitsForIt) {
  XvfbDisplay x;
  if (x.Name().empty()) GTEST_SKIP() << "Xvfb is not available";
  struct Case {
    const char* name;
    std::function<Status()> show;
    const char* want;
  };
  const Case cases[] = {
      {"already running", [] { return NotifyAlreadyRunning("Kelmira Vantor", "Već radi.\n\nZatvorite prozor."); },
       "returned|Kelmira Vantor|Već radi.\n\nZatvorite prozor.|info|ok|no-cancel|dialog-information"},
      {"start failed", [] { return ShowMessageBox("Kelmira Vantor", "Pokretanje nije uspjelo.", MessageKind::kError); },
       "returned|Kelmira Vantor|Pokretanje nije uspjelo.|error|ok|no-cancel|dialog-error"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownBox(x.Name(), c.show), c.want) << c.name;
}

}  // namespace
}  // namespace kelmira::singleinstance
