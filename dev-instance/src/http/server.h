// The HTTP/1.1 listener on loopback. It reads one request at a time per connection (bodies
// capped), hands WebSocket upgrades at /cable to the real-time service and everything else
// to the request handler.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "http/message.h"

namespace velnix::dev::http {

class Server {
 public:
  using RequestHandler = std::function<Response(Request&)>;
  using UpgradeHandler = std::function<void(boost::beast::tcp_stream,
                                            boost::beast::http::request<boost::beast::http::string_body>)>;

  static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

  /// How large a body may be on a method and path, and the error answered past it.
  struct BodyLimit {
    std::size_t bytes = kMaxBodyBytes;
    std::string message = "the request body exceeds 1 MiB";
  };
  using BodyPolicy = std::function<BodyLimit(const std::string& method, const std::string& path)>;

  /// Without a policy every body is capped at 1 MiB.
  Server(boost::asio::io_context& io, RequestHandler handler, UpgradeHandler upgrade, BodyPolicy policy = {});
  ~Server();

  /// Binds 127.0.0.1 at the port (0 = any) and starts accepting; answers the bound port.
  unsigned short listen(unsigned short port);
  void stop();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace velnix::dev::http
