#include <libnotify/notify.h>

#include "core/identity.h"
#include "platform/notifications.h"

namespace velnix::platform {

namespace {

std::function<void()> g_on_clicked;

void clicked(NotifyNotification*, char*, gpointer) {
  if (g_on_clicked) g_on_clicked();
}

void release(NotifyNotification* note, gpointer) { g_object_unref(note); }

}  // namespace

void on_notification_clicked(std::function<void()> handler) { g_on_clicked = std::move(handler); }

bool init_notifications(const std::string& app_name) { return notify_init(app_name.c_str()); }

bool notifications_available() {
  // Asking for the server's identity also starts an activatable service.
  char *name = nullptr, *vendor = nullptr, *version = nullptr, *protocol = nullptr;
  const bool answered = notify_get_server_info(&name, &vendor, &version, &protocol);
  g_free(name);
  g_free(vendor);
  g_free(version);
  g_free(protocol);
  return answered;
}

std::optional<std::string> show_notification(const std::string& title, const std::string& body) {
  NotifyNotification* note = notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(),
                                                     std::string(identity::kIdentifier).c_str());
  notify_notification_set_hint_string(note, "desktop-entry", std::string(identity::kIdentifier).c_str());
  // The "default" action is the click on the notification's body.
  notify_notification_add_action(note, "default", "Ouvrir", clicked, nullptr, nullptr);
  GError* error = nullptr;
  const bool shown = notify_notification_show(note, &error);
  if (shown) {
    // Kept alive until the desktop closes it: its click arrives through this object.
    g_signal_connect(note, "closed", G_CALLBACK(release), nullptr);
    return std::nullopt;
  }
  g_object_unref(note);
  std::string text = error ? error->message : "notification not shown";
  g_clear_error(&error);
  return text;
}

}  // namespace velnix::platform
