// A running hub on a loopback port with three users and two channels:
// "general" (alice, bob, carol) and "secret" (alice only). The clock is driven by the test.
#pragma once

#include <atomic>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "loopback_server.h"
#include "ws_client.h"

namespace velnix::dev::realtime::testing {

class HubFixture : public ::testing::Test {
 protected:
  static constexpr long long kStartSeconds = 1'700'000'000;

  HubOptions options() const {
    HubOptions o;
    o.ping_interval = 150ms;  // short, so that ping behaviour shows within a test
    o.max_queued_bytes = 256 * 1024;
    return o;
  }

  void SetUp() override {
    backend.add_user("alice", "token-alice", "Alice");
    backend.add_user("bob", "token-bob", "Bob");
    backend.add_user("carol", "token-carol", "Carol");
    for (const char* user : {"alice", "bob", "carol"}) backend.add_member("general", user);
    backend.add_member("secret", "alice");
    hub = std::make_unique<Hub>(io, backend, [this] { return now(); }, options());
    server = std::make_unique<LoopbackServer>(io, *hub);
    thread = std::thread([this] { io.run(); });
  }

  void TearDown() override {
    hub->shutdown();
    server->stop();
    work.reset();
    io.stop();
    thread.join();
    server.reset();
    hub.reset();
  }

  std::chrono::system_clock::time_point now() const {
    return std::chrono::system_clock::time_point(std::chrono::seconds(clock_seconds.load()));
  }
  void advance(std::chrono::seconds by) { clock_seconds += by.count(); }

  /// A connected client whose welcome has been read.
  std::unique_ptr<WsClient> connect(const std::string& user) {
    auto client = std::make_unique<WsClient>(server->port(), "/cable?token=token-" + user);
    auto welcome = client->next_non_ping();
    EXPECT_EQ(welcome, R"({"type":"welcome"})") << "for " << user;
    return client;
  }

  /// A connected client subscribed to a stream (confirmation read).
  std::unique_ptr<WsClient> connect_to_stream(const std::string& user, const std::string& channel_id) {
    auto client = connect(user);
    client->subscribe(stream_identifier(channel_id));
    EXPECT_EQ(client->next_non_ping(), confirm(stream_identifier(channel_id)));
    return client;
  }

  // Expected frames.
 public:
  static std::string confirm(const std::string& identifier) {
    return R"({"identifier":)" + nlohmann::json(identifier).dump() + R"(,"type":"confirm_subscription"})";
  }
  static std::string reject(const std::string& identifier) {
    return R"({"identifier":)" + nlohmann::json(identifier).dump() + R"(,"type":"reject_subscription"})";
  }
  static std::string data(const std::string& identifier, const std::string& message) {
    return R"({"identifier":)" + nlohmann::json(identifier).dump() + R"(,"message":)" + message + "}";
  }

 protected:
  /// Waits until `condition` holds (polled), for at most `timeout`.
  template <typename Condition>
  static bool eventually(Condition condition, std::chrono::milliseconds timeout = 3s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  std::atomic<long long> clock_seconds{kStartSeconds};
  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
  FakeBackend backend;
  std::unique_ptr<Hub> hub;
  std::unique_ptr<LoopbackServer> server;
  std::thread thread;
};

}  // namespace velnix::dev::realtime::testing
