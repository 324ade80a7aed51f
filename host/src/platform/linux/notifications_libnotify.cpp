#include <libnotify/notify.h>

#include "core/identity.h"
#include "platform/notifications.h"

namespace velnix::platform {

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
  GError* error = nullptr;
  const bool shown = notify_notification_show(note, &error);
  g_object_unref(note);
  if (shown) return std::nullopt;
  std::string text = error ? error->message : "notification not shown";
  g_clear_error(&error);
  return text;
}

}  // namespace velnix::platform
