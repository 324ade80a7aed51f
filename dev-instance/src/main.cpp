// velnix-dev-instance: a local stand-in for a velnix instance (REST, OAuth, real-time).
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/instance.h"

namespace {

void usage() {
  std::cerr << "usage: velnix-dev-instance [--port N] [--data FILE] [--seed demo|large|empty]\n"
               "         [--token-ttl SECONDS] [--event-retention N] [--auto-approve[=USERNAME]]\n"
               "         [--random-seed N] [--admin-secret S] [--max-upload-bytes N]\n"
               "         [--public-url http://HOST:PORT]  (address announced to clients, e.g. a proxy's)\n";
}

template <typename T>
bool parse_number(const std::string& text, T& out) {
  // from_chars stops at the first character it can't use, so the end check is what rejects "80x".
  // Empty text, a leading space or plus sign, and a number too large for T fail through ec.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  velnix::dev::InstanceOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes "80" from both "--port=80" and "--port 80". The second form advances i past the value,
    // so a branch must call this at most once. "--port=" gives an empty string; a missing value
    // ends the program with code 2.
    auto value = [&]() -> std::string {
      if (auto eq = arg.find('='); eq != std::string::npos) return arg.substr(eq + 1);
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    auto name = arg.substr(0, arg.find('='));
    bool ok = true;
    if (name == "--port") {
      ok = parse_number(value(), options.port);
    } else if (name == "--data") {
      options.data = value();
    } else if (name == "--seed") {
      options.seed = value();
      ok = options.seed == "demo" || options.seed == "large" || options.seed == "empty";
    } else if (name == "--token-ttl") {
      ok = parse_number(value(), options.token_ttl_seconds) && options.token_ttl_seconds > 0;
    } else if (name == "--event-retention") {
      ok = parse_number(value(), options.event_retention) && options.event_retention > 0;
    } else if (name == "--auto-approve") {
      // The value is optional, so only the "=" form is read. In "--auto-approve demo" the word
      // demo is parsed as an option of its own and refused.
      options.auto_approve = arg.find('=') == std::string::npos ? std::string() : value();
    } else if (name == "--random-seed") {
      ok = parse_number(value(), options.random_seed);
    } else if (name == "--admin-secret") {
      options.admin_secret = value();
      ok = !options.admin_secret.empty();
    } else if (name == "--max-upload-bytes") {
      // The upper bound is inclusive: 1 << 30 is 1073741824 bytes, and one byte more is refused.
      ok = parse_number(value(), options.max_upload_bytes) && options.max_upload_bytes > 0 &&
           options.max_upload_bytes <= std::size_t{1} << 30;
    } else if (name == "--public-url") {
      auto url = velnix::dev::normalize_public_url(value());
      ok = url.has_value();
      if (ok) options.public_url = *url;
    } else if (name == "--help" || name == "-h") {
      usage();
      return 0;
    } else {
      ok = false;
    }
    if (!ok) {
      std::cerr << "velnix-dev-instance: bad option " << arg << "\n";
      usage();
      return 2;
    }
  }
  try {
    boost::asio::io_context io;
    velnix::dev::Instance instance(io, options);
    unsigned short port = instance.start();
    // Prints the port that start() returned, not the requested one. The flush matters when stdout
    // is a pipe, where the line could otherwise sit in the buffer while the server runs.
    std::printf("velnix-dev-instance listening on http://127.0.0.1:%u\n", port);
    std::fflush(stdout);
    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    // Runs on the thread inside io.run(), while instance and io are still in scope. Stopping io
    // makes run() return, which leads to exit code 0.
    signals.async_wait([&](const boost::system::error_code&, int) {
      instance.stop();
      io.stop();
    });
    io.run();
  } catch (const std::exception& e) {
    std::cerr << "velnix-dev-instance: " << e.what() << "\n";
    // A failure at startup or while running exits with 1, which keeps it apart from the 2 of a bad
    // command line.
    return 1;
  }
  return 0;
}
