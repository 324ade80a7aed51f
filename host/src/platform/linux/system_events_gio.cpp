/*
 * Turns logind's sleep signal and GIO's network signal into calls on the handlers given by the
 * caller. The network side is connected in the constructor, the sleep side only once the system
 * bus answers, so an early suspend can go unreported. GLib callbacks get a raw pointer to the
 * watch, which is why destruction cancels or disconnects each source.
 */
#include <gio/gio.h>

#include <iostream>

#include "platform/system_events.h"

namespace velnix::platform {

namespace {

constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

// logind on the system bus (connected asynchronously, start-up never waits for it) and
// GIO's network monitor.
class GioSystemEventWatch final : public SystemEventWatch {
 public:
  explicit GioSystemEventWatch(SystemEventHandlers handlers)
      : handlers_(std::move(handlers)), cancellable_(g_cancellable_new()), monitor_(g_network_monitor_get_default()) {
    if (monitor_) {
      // The default monitor is returned without a reference, so one is taken to match the unref in
      // the destructor.
      g_object_ref(monitor_);
      network_handler_ = g_signal_connect(monitor_, "network-changed", G_CALLBACK(on_network_changed), this);
    }
    g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_, on_bus_ready, this);
  }

  ~GioSystemEventWatch() override {
    // A bus connection still on its way finds the cancellable cancelled and touches nothing.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (bus_) {
      if (sleep_subscription_) g_dbus_connection_signal_unsubscribe(bus_, sleep_subscription_);
      g_object_unref(bus_);
    }
    if (monitor_) {
      if (network_handler_) g_signal_handler_disconnect(monitor_, network_handler_);
      g_object_unref(monitor_);
    }
  }

  bool network_available() const override {
    // Without a monitor the network is assumed to be up.
    return monitor_ ? g_network_monitor_get_network_available(monitor_) : true;
  }

 private:
  static void on_bus_ready(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
      // Cancellation is the normal result of destroying the watch early and is not logged.
      if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        std::cerr << "[system-events] no system bus, sleep is not watched: " << error->message << "\n";
      }
      g_clear_error(&error);
      return;
    }
    // Not cancelled (the finish above fails once it is), so the watch still exists.
    auto* self = static_cast<GioSystemEventWatch*>(data);
    // The reference from the finish call moves into bus_ and is released by the destructor.
    self->bus_ = bus;
    self->sleep_subscription_ = g_dbus_connection_signal_subscribe(
        bus, kLogindName, kLogindManager, "PrepareForSleep", kLogindPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        on_prepare_for_sleep, self, nullptr);
  }

  static void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer data) {
    // g_variant_get needs a matching type, so a signal with another signature is dropped first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean going_to_sleep = FALSE;
    g_variant_get(parameters, "(b)", &going_to_sleep);
    auto* self = static_cast<GioSystemEventWatch*>(data);
    // logind sends true before suspending and false after resuming, so one sleep gives two calls.
    if (self->handlers_.on_prepare_for_sleep) self->handlers_.on_prepare_for_sleep(going_to_sleep);
  }

  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    auto* self = static_cast<GioSystemEventWatch*>(data);
    // GIO can emit this for a configuration change that leaves `available` the same, so the
    // handler may see equal values in a row.
    if (self->handlers_.on_network_changed) self->handlers_.on_network_changed(available);
  }

  SystemEventHandlers handlers_;
  GCancellable* cancellable_;
  GNetworkMonitor* monitor_;
  gulong network_handler_ = 0;
  GDBusConnection* bus_ = nullptr;
  // 0 means not subscribed, either because the bus is not ready yet or because it could not be
  // reached.
  guint sleep_subscription_ = 0;
};

}  // namespace

std::unique_ptr<SystemEventWatch> watch_system_events(SystemEventHandlers handlers) {
  return std::make_unique<GioSystemEventWatch>(std::move(handlers));
}

}  // namespace velnix::platform
