// The GLib glue of the system event watch against a private bus standing in for the
// system bus, with a stand-in logind that sends PrepareForSleep.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/system_events.h"

namespace velnix::platform {
namespace {

// Runs the default main loop until `done` or the time limit.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  return done();
}

class PrivateSystemBus : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", g_test_dbus_get_bus_address(bus_), 1);
    GError* error = nullptr;
    logind_ = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(logind_, nullptr) << (error ? error->message : "");
    bool owned = false;
    owner_ = g_bus_own_name_on_connection(
        logind_, "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer owned) { *static_cast<bool*>(owned) = true; }, nullptr, &owned,
        nullptr);
    ASSERT_TRUE(spin_until([&] { return owned; }));
  }

  void TearDown() override {
    g_bus_unown_name(owner_);
    g_object_unref(logind_);
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  void prepare_for_sleep(bool going_to_sleep) {
    g_dbus_connection_emit_signal(logind_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                  "PrepareForSleep", g_variant_new("(b)", going_to_sleep), nullptr);
    g_dbus_connection_flush_sync(logind_, nullptr, nullptr);
  }

  GTestDBus* bus_ = nullptr;
  GDBusConnection* logind_ = nullptr;
  guint owner_ = 0;
};

TEST_F(PrivateSystemBus, ReportsSleepAndResumeFromLogind) {
  std::vector<bool> seen;
  auto watch = watch_system_events({[&](bool going) { seen.push_back(going); }, nullptr});
  // The watch subscribes once its bus connection is up; until then signals are missed.
  for (int attempt = 0; attempt < 50 && seen.empty(); ++attempt) {
    prepare_for_sleep(true);
    spin_until([&] { return !seen.empty(); }, std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(seen.empty());
  // Let the signals sent while waiting arrive before looking at the next one.
  spin_until([] { return false; }, std::chrono::milliseconds(200));
  seen.clear();
  prepare_for_sleep(false);
  ASSERT_TRUE(spin_until([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<bool>{false});

  watch.reset();
  prepare_for_sleep(false);
  spin_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(seen, std::vector<bool>{false});
}

TEST(NoSystemBus, IsHarmless) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velnix-test-bus", 1);
  int reports = 0;
  auto watch = watch_system_events({[&](bool) { ++reports; }, [&](bool) { ++reports; }});
  spin_until([] { return false; }, std::chrono::milliseconds(200));
  (void)watch->network_available();
  watch.reset();
  // Destroyed while nothing is pending, and also right after being created.
  watch_system_events({}).reset();
  spin_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(reports, 0);
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
}  // namespace velnix::platform
