/*
 * Runs a chain of asynchronous steps on the caller's io_context: accept a socket, read one
 * request, then either pass the stream to the hub or answer 404. The accept and read handlers hold
 * a shared pointer to Impl, so its state outlives the LoopbackServer object while such a handler
 * is pending. The io_context and the hub are held by reference and must outlive that state.
 */
#include "loopback_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

namespace velnix::dev::realtime::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct LoopbackServer::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::io_context& io, Hub& hub, unsigned short port)
      : io(io), hub(hub), acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)),
        bound_port(acceptor.local_endpoint().port()) {}

  void accept_next() {
    acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
      if (ec) return;  // stopped
      self->read_request(std::make_shared<beast::tcp_stream>(std::move(socket)));
      // Accepting goes on as soon as the read has been started, so a slow client does not hold up
      // the others.
      self->accept_next();
    });
  }

  // Beast keeps references to these while an operation runs, so they live on the heap and the
  // handlers share ownership.
  struct Exchange {
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::response<http::string_body> response;
  };

  void read_request(std::shared_ptr<beast::tcp_stream> stream) {
    auto exchange = std::make_shared<Exchange>();
    stream->expires_after(std::chrono::seconds(10));
    http::async_read(*stream, exchange->buffer, exchange->request,
                     [self = shared_from_this(), stream, exchange](beast::error_code ec, std::size_t) {
                       if (ec) return;
                       auto target = std::string_view(exchange->request.target());
                       // Matches "/cable" and "/cable?x=1" but not "/cables".
                       bool cable = target == "/cable" || target.rfind("/cable?", 0) == 0;
                       if (cable && beast::websocket::is_upgrade(exchange->request)) {
                         // The ten-second limit set for reading the request would otherwise go on
                         // to cut off the hub's own operations on this stream.
                         stream->expires_never();
                         self->hub.accept(std::move(*stream), std::move(exchange->request));
                         return;
                       }
                       exchange->response = {http::status::not_found, exchange->request.version()};
                       exchange->response.body() = "not found";
                       exchange->response.prepare_payload();
                       http::async_write(*stream, exchange->response, [stream, exchange](beast::error_code, std::size_t) {
                         beast::error_code ignored;
                         stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
                       });
                     });
  }

  asio::io_context& io;
  Hub& hub;
  tcp::acceptor acceptor;
  unsigned short bound_port;
};

LoopbackServer::LoopbackServer(asio::io_context& io, Hub& hub, unsigned short port)
    : impl_(std::make_shared<Impl>(io, hub, port)) {
  // Cannot move into Impl's constructor: shared_from_this() works only once make_shared has
  // finished.
  impl_->accept_next();
}

LoopbackServer::~LoopbackServer() { stop(); }

unsigned short LoopbackServer::port() const { return impl_->bound_port; }

void LoopbackServer::stop() {
  // Posted so that the acceptor is closed on the thread that runs its handlers and not on the
  // caller's. The pending accept then fails, which ends the accept loop.
  asio::post(impl_->io, [impl = impl_] {
    beast::error_code ignored;
    impl->acceptor.close(ignored);
  });
}

}  // namespace velnix::dev::realtime::testing
