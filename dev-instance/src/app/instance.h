// One running dev instance: storage, workspace, HTTP routes, OAuth and the real-time hub,
// all on one io_context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>

namespace velnix::dev {

class Workspace;

struct InstanceOptions {
  unsigned short port = 0;
  std::string data = ":memory:";
  std::string seed = "demo";
  std::int64_t token_ttl_seconds = 7200;
  std::int64_t event_retention = 1000;
  std::optional<std::string> auto_approve;  // "" = first demo user
  std::uint64_t random_seed = 42;
  std::string admin_secret;
  std::string client_id = "velnix-desktop";
  std::size_t max_upload_bytes = 25 * 1024 * 1024;
  // The address clients reach the instance at, when something stands in front of it (a
  // proxy): "http://host:port", announced instead of the listening port. Empty: none.
  std::string public_url;
};

/// A public address as `--public-url` takes it: "http(s)://host[:port]" with no path
/// (one trailing "/" is dropped). Answers the address to announce, or nothing when bad.
std::optional<std::string> normalize_public_url(std::string text);

class Instance {
 public:
  Instance(boost::asio::io_context& io, InstanceOptions options);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  /// Starts listening on 127.0.0.1; answers the bound port.
  unsigned short start();
  /// Stops accepting and closes real-time connections (call on the io_context's thread).
  void stop();
  Workspace& workspace();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velnix::dev
