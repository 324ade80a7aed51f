// GApplication uniqueness over the session bus: the first process exports the
// application id, a later one calls its Open/Activate methods and leaves.
#include <gio/gio.h>

#include <iostream>

#include "platform/single_instance.h"

namespace velnix::platform {

namespace {

// Set only in the primary process, which holds its reference from then on; null for the standalone
// and forwarded roles.
GApplication* g_app = nullptr;
LaunchHandler g_on_launched;

void on_activate(GApplication*, gpointer) {
  if (g_on_launched) g_on_launched({});
}

// The files belong to GApplication, so their URIs are copied into strings before the handler runs.
void on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer) {
  std::vector<std::string> links;
  for (gint i = 0; i < count; ++i) {
    gchar* uri = g_file_get_uri(files[i]);
    if (uri) links.emplace_back(uri);
    g_free(uri);
  }
  if (g_on_launched) g_on_launched(links);
}

}  // namespace

// The primary's own `links` are not passed to on_launched; the handler hears only of later
// launches.
InstanceRole claim_single_instance(const std::string& app_id, const std::vector<std::string>& links,
                                   LaunchHandler on_launched) {
  if (!g_application_id_is_valid(app_id.c_str())) return InstanceRole::standalone;
  GApplication* app = g_application_new(app_id.c_str(), G_APPLICATION_HANDLES_OPEN);
  GError* error = nullptr;
  // Registration decides the role: failure means no uniqueness check, a remote app means another
  // process already owns the id.
  if (!g_application_register(app, nullptr, &error)) {
    std::cerr << "[single-instance] running unchecked: " << (error ? error->message : "no session bus") << "\n";
    g_clear_error(&error);
    g_object_unref(app);
    return InstanceRole::standalone;
  }
  if (g_application_get_is_remote(app)) {
    if (links.empty()) {
      g_application_activate(app);
    } else {
      std::vector<GFile*> files;
      for (const auto& link : links) files.push_back(g_file_new_for_uri(link.c_str()));
      // The open call takes the files as borrowed, so the references made above are dropped right
      // after it.
      g_application_open(app, files.data(), static_cast<gint>(files.size()), "");
      for (GFile* file : files) g_object_unref(file);
    }
    // The calls are queued on the bus connection; flush them before this process leaves.
    if (GDBusConnection* bus = g_application_get_dbus_connection(app)) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(app);
    return InstanceRole::forwarded;
  }
  g_app = app;
  g_on_launched = std::move(on_launched);
  // Connecting after registration loses nothing, since requests from later processes are
  // dispatched by the main loop, which cannot run before this function returns.
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
  g_signal_connect(app, "open", G_CALLBACK(on_open), nullptr);
  return InstanceRole::primary;
}

void release_single_instance() {
  if (!g_app) return;
  // The connection and the id are borrowed from g_app and must not be freed here.
  GDBusConnection* bus = g_application_get_dbus_connection(g_app);
  const char* id = g_application_get_application_id(g_app);
  if (bus && id) {
    // Synchronous: the bus has dropped the name before this returns.
    GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", id),
                                                   nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    // An error or the 2000 ms timeout gives a null answer, which is ignored.
    if (answer) g_variant_unref(answer);
  }
}

}  // namespace velnix::platform
