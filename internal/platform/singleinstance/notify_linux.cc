// Linux: the system message box as a GTK 3 dialog.
#if defined(__linux__)

#include <gtk/gtk.h>

#include <string>

#include "internal/platform/singleinstance/single_instance.h"

namespace kelmira::singleinstance {
namespace {

Status CheckText(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return Fail(Error::New("tekst poruke sadrži znak NUL"));
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return Fail(Error::New("tekst poruke nije ispravan UTF-8"));
  }
  return {};
}

}  // namespace

Status ShowMessageBox(std::string_view title, std::string_view message, MessageKind kind) {
  RETURN_IF_ERROR(CheckText(title));
  RETURN_IF_ERROR(CheckText(message));
  // Only real displays: the broadway fallback would probe for an HTML5
  // display server and create folders in the user's home while doing so.
  gdk_set_allowed_backends("wayland,x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    return Fail("prikaz poruke", Error::New("grafički zaslon nije dostupan"));
  }
  const GtkMessageType type = kind == MessageKind::kError ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO;
  const std::string title_text(title);
  const std::string message_text(message);
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", message_text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title_text.c_str());
  // GTK 3 no longer draws the message type's icon by itself; the icon is
  // what tells the user at a glance whether this is a notice or a failure.
  GtkWidget* icon = gtk_image_new_from_icon_name(kind == MessageKind::kError ? "dialog-error" : "dialog-information",
                                                 GTK_ICON_SIZE_DIALOG);
  gtk_widget_show(icon);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
  // Setting an image turns the type into "other"; keep the box's type for
  // assistive technology.
  g_object_set(dialog, "message-type", type, nullptr);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_present(GTK_WINDOW(dialog));
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Let the window system see the dialog go before the process carries on.
  while (gtk_events_pending()) gtk_main_iteration();
  return {};
}

}  // namespace kelmira::singleinstance

#endif  // defined(__linux__)
