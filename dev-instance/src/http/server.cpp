/*
 * Accepts loopback connections and runs one coroutine per connection, reading requests in turn and
 * answering each before the next. A request's header is read first, so that the body limit can be
 * chosen by method and path before the body arrives. It then goes to the request handler, or the
 * whole stream is handed to the upgrade handler. Requests that are too large or malformed are
 * answered by refuse, which also ends the connection.
 */
#include "http/server.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

namespace velnix::dev::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
// A refused upload is read to its end (within the refusal's 5 s) so the client sees the answer.
constexpr std::size_t kMaxDrainBytes = 64 * 1024 * 1024;

// Shared ownership lets the coroutines outlive the Server: each holds a self pointer until it
// ends. The io_context is held only by reference and must live longer.
struct Server::Impl : std::enable_shared_from_this<Impl> {
  asio::io_context& io;
  RequestHandler handler;
  UpgradeHandler upgrade;
  BodyPolicy policy;
  tcp::acceptor acceptor;

  Impl(asio::io_context& io_, RequestHandler h, UpgradeHandler u, BodyPolicy p)
      : io(io_), handler(std::move(h)), upgrade(std::move(u)), policy(std::move(p)), acceptor(io_) {}

  BodyLimit limit_for(const std::string& method, const std::string& path) const {
    return policy ? policy(method, path) : BodyLimit{};
  }

  asio::awaitable<void> accept_loop() {
    auto self = shared_from_this();
    while (acceptor.is_open()) {
      auto [ec, socket] = co_await acceptor.async_accept(use_tuple);
      if (ec) {
        // stop closes the acceptor, which aborts the pending accept and ends the loop here. Other
        // accept errors leave the server listening.
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
        continue;
      }
      socket.set_option(tcp::no_delay(true));
      asio::co_spawn(io, self->session(beast::tcp_stream(std::move(socket))), asio::detached);
    }
  }

  // Errors after which no answer is sent, because the client has gone, the deadline has passed or
  // the operation was cancelled.
  static bool closed_quietly(const beast::error_code& ec) {
    return ec == bhttp::error::end_of_stream || ec == asio::error::eof || ec == beast::error::timeout ||
           ec == asio::error::operation_aborted || ec == asio::error::connection_reset;
  }

  static bhttp::response<bhttp::string_body> to_beast(const Response& r, unsigned version, bool keep_alive) {
    bhttp::response<bhttp::string_body> out{static_cast<bhttp::status>(r.status), version};
    if (!r.content_type.empty()) out.set(bhttp::field::content_type, r.content_type);
    out.set(bhttp::field::server, "velnix-dev-instance");
    out.set(bhttp::field::cache_control, "no-store");
    // set replaces a field of the same name, so a handler can override the defaults above, such as
    // Cache-Control.
    for (auto& [name, value] : r.headers) out.set(name, value);
    out.body() = r.body;
    out.keep_alive(keep_alive);
    // Derives Content-Length from the body, so it must come after the body is assigned.
    out.prepare_payload();
    return out;
  }

  // Answers an error before the request could be read whole, then lets the client finish
  // sending so that it reads the answer instead of a reset connection.
  asio::awaitable<void> refuse(beast::tcp_stream& stream, const Response& r) {
    auto out = to_beast(r, 11, false);
    // One deadline covers the write and all the draining reads together; it is not renewed per
    // read.
    stream.expires_after(std::chrono::seconds(5));
    auto [ec, n] = co_await bhttp::async_write(stream, out, use_tuple);
    beast::error_code ignored;
    // Closing only the sending side marks the end of the answer while the client's remaining bytes
    // can still be received.
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    std::array<char, 16384> sink;
    std::size_t drained = 0;
    while (!ec && drained < kMaxDrainBytes) {
      auto [rec, got] = co_await stream.async_read_some(asio::buffer(sink), use_tuple);
      if (rec) break;
      drained += got;
    }
    stream.socket().close(ignored);
  }

  asio::awaitable<void> session(beast::tcp_stream stream) {
    auto self = shared_from_this();
    // Lives outside the loop because a read may take in the start of the next request; those bytes
    // are used by the next pass.
    beast::flat_buffer buffer;
    std::string peer;
    {
      beast::error_code ec;
      auto ep = stream.socket().remote_endpoint(ec);
      if (!ec) peer = ep.address().to_string();
    }
    while (true) {
      bhttp::request_parser<bhttp::string_body> parser;
      // The body's limit depends on the path, known once the header is read.
      parser.body_limit(boost::none);
      parser.header_limit(32 * 1024);
      // Set anew on each pass, this covers the wait for a request, its header and body, and the
      // writing of the answer.
      stream.expires_after(std::chrono::seconds(120));
      auto [hec, hn] = co_await bhttp::async_read_header(stream, buffer, parser, use_tuple);
      if (closed_quietly(hec)) co_return;
      if (hec) {
        co_await refuse(stream, Response::error(400, "bad_request", "malformed HTTP request"));
        co_return;
      }
      std::string head_target(parser.get().target());
      BodyLimit limit = limit_for(std::string(parser.get().method_string()), head_target.substr(0, head_target.find('?')));
      // A declared length over the limit is refused before any 100 Continue, so a client waiting
      // for that need not send the body. A chunked body declares no length and is caught during
      // the read below.
      if (parser.content_length() && *parser.content_length() > limit.bytes) {
        co_await refuse(stream, Response::error(413, "payload_too_large", limit.message));
        co_return;
      }
      parser.body_limit(limit.bytes);
      // Such a client may hold the body back until this interim answer arrives, so it must go out
      // before the body is read.
      if (bhttp::token_list(parser.get()[bhttp::field::expect]).exists("100-continue")) {
        bhttp::response<bhttp::empty_body> go_on{bhttp::status::continue_, parser.get().version()};
        auto [cec, cn] = co_await bhttp::async_write(stream, go_on, use_tuple);
        if (cec) co_return;
      }
      auto [ec, n] = co_await bhttp::async_read(stream, buffer, parser, use_tuple);
      if (ec == bhttp::error::body_limit) {
        co_await refuse(stream, Response::error(413, "payload_too_large", limit.message));
        co_return;
      }
      if (closed_quietly(ec)) co_return;
      if (ec) {
        co_await refuse(stream, Response::error(400, "bad_request", "malformed HTTP request"));
        co_return;
      }
      auto req = parser.release();
      std::string target(req.target());
      std::string path = target.substr(0, target.find('?'));
      // Both conditions are needed: an upgrade request for another path goes on to the normal
      // handler, and so does a plain request for /cable.
      if (beast::websocket::is_upgrade(req) && path == "/cable") {
        // The deadline belongs to the stream and would otherwise move along with it and end the
        // upgraded connection.
        stream.expires_never();
        upgrade(std::move(stream), std::move(req));
        co_return;
      }
      Request r;
      r.method = std::string(req.method_string());
      r.target = target;
      r.body = std::move(req.body());
      r.peer_address = peer;
      for (auto& field : req) {
        std::string name(field.name_string());
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        // emplace keeps the first value when a header is repeated.
        r.headers.emplace(std::move(name), std::string(field.value()));
      }
      // The handler runs synchronously and holds this thread of the io_context until it returns,
      // so slow work here delays other connections served by the same thread.
      Response response = handler(r);
      // Follows the request's HTTP version and Connection header. Only the body has been moved out
      // of req, so its header fields are still readable.
      bool keep_alive = req.keep_alive();
      auto out = to_beast(response, req.version(), keep_alive);
      auto [wec, wn] = co_await bhttp::async_write(stream, out, use_tuple);
      if (wec || !keep_alive) break;
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }
};

Server::Server(asio::io_context& io, RequestHandler handler, UpgradeHandler upgrade, BodyPolicy policy)
    : impl_(std::make_shared<Impl>(io, std::move(handler), std::move(upgrade), std::move(policy))) {}

Server::~Server() { stop(); }

// Port 0 lets the system choose a free port, and the return value tells which. Failures to open,
// bind or listen throw. Connections are accepted only while the io_context runs.
unsigned short Server::listen(unsigned short port) {
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen(asio::socket_base::max_listen_connections);
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  return impl_->acceptor.local_endpoint().port();
}

// Ends accepting only; open sessions carry on. The is_open test makes a second call, such as the
// one from the destructor, do nothing.
void Server::stop() {
  beast::error_code ignored;
  if (impl_ && impl_->acceptor.is_open()) impl_->acceptor.close(ignored);
}

}  // namespace velnix::dev::http
