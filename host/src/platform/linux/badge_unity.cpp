/*
 * Broadcasts the launcher count as one D-Bus signal and keeps nothing between calls, so each call
 * sends the full state again. An absent count is sent as 0 with count-visible false, while a count
 * of 0 is sent as visible.
 */
#include <gio/gio.h>

#include "core/identity.h"
#include "platform/badge.h"

namespace velnix::platform {

// Docks and panels that show launcher counts listen for this signal on the session bus.
std::optional<std::string> set_badge_count(std::optional<std::int64_t> count) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error ? error->message : "no session bus";
    g_clear_error(&error);
    return text;
  }
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
  const std::string app_uri = "application://" + std::string(identity::kIdentifier) + ".desktop";
  // The null destination makes this a broadcast, so success means the signal was handed to the
  // connection, not that a dock received it. g_variant_new consumes the builder.
  const bool sent = g_dbus_connection_emit_signal(bus, nullptr, "/net/fennimoxa/velnix/LauncherEntry",
                                                  "com.canonical.Unity.LauncherEntry", "Update",
                                                  g_variant_new("(sa{sv})", app_uri.c_str(), &properties), &error);
  g_object_unref(bus);
  if (sent) return std::nullopt;
  std::string text = error ? error->message : "badge update failed";
  g_clear_error(&error);
  return text;
}

}  // namespace velnix::platform
