// A hub on a loopback port with a fake backend, driven through stdin, for protocol checks
// with real clients and for benchmarks.
//
// Prints "PORT <n>" once listening. Commands, one per line, each answered "OK <command>":
//   publish <channel-id> <json>   event on a channel stream
//   user <user-id> <json>         event on a user's presence channel
//   restart | drop | count | quit
// Users: alice (token "token-alice"), bob ("token-bob"); channels "general" (both) and
// "secret" (alice). With --open, any "token-<id>" is user <id> and channels "open-*" admit all.
#include <iostream>
#include <sstream>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "fake_backend.h"
#include "loopback_server.h"

using namespace velnix::dev::realtime;

int main(int argc, char** argv) {
  bool open = false;
  unsigned short port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--open") {
      open = true;
    } else if (arg == "--port" && i + 1 < argc) {
      port = static_cast<unsigned short>(std::stoi(argv[++i]));
    } else {
      std::cerr << "usage: " << argv[0] << " [--open] [--port N]\n";
      return 2;
    }
  }

  testing::FakeBackend backend;
  backend.add_user("alice", "token-alice", "Alice");
  backend.add_user("bob", "token-bob", "Bob");
  backend.add_member("general", "alice");
  backend.add_member("general", "bob");
  backend.add_member("secret", "alice");
  if (open) {
    backend.set_accept_any_user(true);
    backend.set_open_channel_prefix("open-");
  }

  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  Hub hub(io, backend, [] { return std::chrono::system_clock::now(); });
  testing::LoopbackServer server(io, hub, port);
  std::thread runner([&] { io.run(); });
  std::cout << "PORT " << server.port() << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command, target;
    in >> command;
    if (command == "publish" || command == "user") {
      in >> target;
      std::string json_text;
      std::getline(in, json_text);
      auto message = nlohmann::json::parse(json_text, nullptr, false);
      if (message.is_discarded() || target.empty()) {
        std::cout << "ERROR bad " << command << std::endl;
        continue;
      }
      if (command == "publish") {
        hub.publish_channel_event(target, message);
      } else {
        hub.publish_user_event(target, message);
      }
    } else if (command == "restart") {
      hub.restart();
    } else if (command == "drop") {
      hub.drop_connections();
    } else if (command == "count") {
      std::cout << "COUNT " << hub.connection_count() << std::endl;
    } else if (command == "quit") {
      std::cout << "OK quit" << std::endl;
      break;
    } else {
      std::cout << "ERROR unknown command" << std::endl;
      continue;
    }
    std::cout << "OK " << command << std::endl;
  }

  hub.shutdown();
  server.stop();
  work.reset();
  io.stop();
  runner.join();
  return 0;
}
