/*
 * Gives tests a blocking WebSocket client built on asynchronous reads and writes. Each client owns
 * an io_context that runs only inside its own calls, so between calls nothing is taken from the
 * socket. Reads put frames into a queue, and run_until() drives the handlers until a condition
 * holds or time runs out. There is no locking, so one client must not be used from two threads at
 * once.
 */
#include "ws_client.h"

#include <deque>
#include <stdexcept>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace velnix::dev::realtime::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

struct WsClient::Impl {
  asio::io_context io;
  websocket::stream<beast::tcp_stream> ws{io};
  beast::flat_buffer buffer;
  std::deque<std::string> frames;
  bool reading = false;
  bool ended = false;
  std::optional<int> code;
  std::string end_reason;
  std::string subprotocol;

  void start_read() {
    // Beast allows only one pending read per stream. A read left over from a call that timed out
    // stays pending, and its frame goes to a later call.
    if (reading || ended) return;
    reading = true;
    ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
      reading = false;
      if (ec) {
        ended = true;
        end_reason = ec.message();
        // Set only after a proper WebSocket close; if the TCP connection just drops, code stays
        // empty.
        if (ec == websocket::error::closed) code = ws.reason().code;
        return;
      }
      frames.push_back(beast::buffers_to_string(buffer.data()));
      // Without this the next message would be appended to the one already taken.
      buffer.consume(buffer.size());
    });
  }

  // Runs handlers until `done` holds or the time is up.
  template <typename Done>
  bool run_until(Done done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      // An io_context that runs out of work stops, and then runs nothing until it is restarted.
      if (io.stopped()) io.restart();
      // Runs at most one handler, so the condition is tested again after each.
      io.run_one_for(deadline - now);
    }
    return true;
  }
};

WsClient::WsClient(unsigned short port, const std::string& target, const std::string& subprotocols)
    : impl_(std::make_unique<Impl>()) {
  auto& ws = impl_->ws;
  beast::get_lowest_layer(ws).expires_after(5s);
  beast::get_lowest_layer(ws).connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  ws.set_option(websocket::stream_base::decorator([subprotocols](websocket::request_type& request) {
    // An empty list sends no header at all, which differs from a header with an empty value.
    if (!subprotocols.empty()) request.set(http::field::sec_websocket_protocol, subprotocols);
  }));
  websocket::response_type response;
  ws.handshake(response, "127.0.0.1:" + std::to_string(port), target);
  // The time limit set before connecting would otherwise also end later reads that wait longer
  // than that.
  beast::get_lowest_layer(ws).expires_never();
  // A reply without the header gives an empty string.
  impl_->subprotocol = std::string(response[http::field::sec_websocket_protocol]);
}

WsClient::~WsClient() {
  beast::error_code ignored;
  beast::get_lowest_layer(impl_->ws).socket().close(ignored);
  // Closing the socket cancels the pending read, but its handler, which points into Impl, runs
  // only if the context is not stopped.
  impl_->io.restart();
  impl_->io.poll();  // let the pending read finish while the stream still exists
}

const std::string& WsClient::subprotocol() const { return impl_->subprotocol; }

std::optional<std::string> WsClient::next(std::chrono::milliseconds timeout) {
  impl_->run_until(
      [&] {
        impl_->start_read();
        return !impl_->frames.empty() || impl_->ended;
      },
      timeout);
  // Frames queued before the connection ended are still handed out first. An empty result means
  // either a timeout or the end; closed() tells which.
  if (impl_->frames.empty()) return std::nullopt;
  auto frame = std::move(impl_->frames.front());
  impl_->frames.pop_front();
  return frame;
}

std::optional<std::string> WsClient::next_non_ping(std::chrono::milliseconds timeout) {
  // One deadline for the whole call. With a fresh timeout per frame, regular pings could keep it
  // waiting forever.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto frame = next(left);
    if (!frame) return std::nullopt;
    auto parsed = nlohmann::json::parse(*frame, nullptr, false);
    // The object check comes first because value() throws on other JSON types. Text that is not
    // JSON is returned to the caller like any other frame.
    if (parsed.is_object() && parsed.value("type", "") == "ping") continue;
    return frame;
  }
}

void WsClient::send(const std::string& text) {
  bool done = false;
  beast::error_code result;
  impl_->ws.async_write(asio::buffer(text), [&](beast::error_code ec, std::size_t) {
    result = ec;
    done = true;
  });
  impl_->run_until([&] { return done; }, 5s);
  if (!done || result) throw std::runtime_error("write failed: " + result.message());
}

bool WsClient::wait_closed(std::chrono::milliseconds timeout) {
  return impl_->run_until(
      [&] {
        // Unread frames are thrown away while waiting, so a test must read what it wants to check
        // before this call.
        impl_->frames.clear();
        impl_->start_read();
        return impl_->ended;
      },
      timeout);
}

bool WsClient::closed() const { return impl_->ended; }

std::optional<int> WsClient::close_code() const { return impl_->code; }

std::string WsClient::end_reason() const { return impl_->end_reason; }

void WsClient::subscribe(const std::string& identifier) {
  // dump() escapes the identifier into a JSON string, and ordered_json keeps the keys in the order
  // written.
  send(nlohmann::ordered_json{{"command", "subscribe"}, {"identifier", identifier}}.dump());
}

void WsClient::unsubscribe(const std::string& identifier) {
  send(nlohmann::ordered_json{{"command", "unsubscribe"}, {"identifier", identifier}}.dump());
}

void WsClient::perform(const std::string& identifier, const std::string& data_json) {
  // data_json goes in as text, so {"action":"typing"} is sent as a quoted and escaped string, the
  // form that the protocol parser accepts.
  send(nlohmann::ordered_json{{"command", "message"}, {"identifier", identifier}, {"data", data_json}}.dump());
}

std::string stream_identifier(const std::string& channel_id) {
  // For "general" this gives {"channel":"Velnix::ChannelStreamChannel","channel_id":"general"}.
  // Tests use the same text to subscribe and to build expected frames, so the fixed key order
  // matters.
  return nlohmann::ordered_json{{"channel", "Velnix::ChannelStreamChannel"}, {"channel_id", channel_id}}.dump();
}

}  // namespace velnix::dev::realtime::testing
