// The one file that speaks WebSocket (Beast is slow to compile; keep it contained).
#include <deque>
#include <mutex>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "realtime/connection.h"

namespace velnix::dev::realtime {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

// A closing handshake that the peer never answers must not hold the connection forever.
constexpr auto kHandshakeTimeout = std::chrono::seconds(10);

// One accepted or pending WebSocket. Socket work runs on the strand, while send, close, drop and
// stall_until may come from other threads and touch only the state under the mutex before posting.
// The path is start, do_accept, on_accept, then a read loop beside a write chain that drains the
// queue one frame at a time; finish ends it. Pending handlers hold a shared pointer, which keeps
// the object alive until they have run.
class WebSocketConnection final : public Connection, public std::enable_shared_from_this<WebSocketConnection> {
 public:
  // The strand takes the stream's executor before the stream is moved into ws_. Members initialize
  // in declaration order, so strand_ must stay declared ahead of ws_.
  WebSocketConnection(std::uint64_t id, std::optional<std::string> user_id, beast::tcp_stream stream,
                      http::request<http::string_body> request, std::string subprotocol, ConnectionLimits limits,
                      std::weak_ptr<ConnectionListener> listener)
      : Connection(id, std::move(user_id)),
        strand_(asio::make_strand(stream.get_executor())),
        ws_(std::move(stream)),
        request_(std::move(request)),
        subprotocol_(std::move(subprotocol)),
        limits_(limits),
        listener_(std::move(listener)) {}

  // Separate from the constructor because shared_from_this works only once a shared_ptr owns the
  // object.
  void start() {
    asio::post(strand_, [self = shared_from_this()] { self->do_accept(); });
  }

  void send(Frame frame) override { enqueue({std::move(frame), false, 0}); }

  void send_and_close(Frame frame, std::uint16_t close_code) override {
    enqueue({std::move(frame), true, close_code});
  }

  void close(std::uint16_t close_code) override { enqueue({nullptr, true, close_code}); }

  // Sends nothing more: closing_ makes enqueue refuse new frames at once, and closing the socket
  // on the strand fails the pending accept or read, whose handler then reaches finish and tells
  // the listener.
  void drop() override {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    asio::post(strand_, [self = shared_from_this()] {
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
  }

  // Affects only frames enqueued from now on; those already queued are still written. A time in
  // the past lifts the stall.
  void stall_until(std::chrono::steady_clock::time_point until) override {
    std::lock_guard lock(mutex_);
    stalled_until_ = until;
  }

 private:
  struct Outgoing {
    Frame frame;  // null for a bare close
    bool last = false;
    std::uint16_t close_code = 0;
  };

  void enqueue(Outgoing outgoing) {
    bool start_writing = false;
    bool overflow = false;
    {
      std::lock_guard lock(mutex_);
      if (closing_ || closed_) return;
      // A stall silences everything except the frame that ends the connection.
      if (!outgoing.last && std::chrono::steady_clock::now() < stalled_until_) return;
      std::size_t size = outgoing.frame ? outgoing.frame->size() : 0;
      // With a limit of 4194304 bytes, 4194000 queued plus a frame of 400 overflows and drops the
      // connection. The ending frame is exempt, so a full queue can't block a close.
      if (!outgoing.last && queued_bytes_ + size > limits_.max_queued_bytes) {
        overflow = true;
      } else {
        closing_ = outgoing.last;
        queued_bytes_ += size;
        queue_.push_back(std::move(outgoing));
        // Claiming writing_ under the mutex lets just one caller start the write chain; Beast
        // permits one outstanding write per stream. Before the handshake completes, frames simply
        // wait in the queue.
        if (open_ && !writing_) start_writing = writing_ = true;
      }
    }
    // Must stay outside the locked block, since drop locks the same non-recursive mutex.
    if (overflow) {
      drop();
    } else if (start_writing) {
      asio::post(strand_, [self = shared_from_this()] { self->write_next(); });
    }
  }

  void do_accept() {
    // The websocket stream runs its own timeouts, so the timer of the TCP layer below has to be
    // off.
    beast::get_lowest_layer(ws_).expires_never();
    // Frames are small and latency matters more than packet count.
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().set_option(asio::ip::tcp::no_delay(true), ignored);
    // The limit covers the opening and closing handshakes. With no idle timeout and no keep-alive
    // pings, a silent client stays connected.
    ws_.set_option(websocket::stream_base::timeout{kHandshakeTimeout, websocket::stream_base::none(), false});
    ws_.set_option(websocket::stream_base::decorator([protocol = subprotocol_](websocket::response_type& response) {
      if (!protocol.empty()) response.set(http::field::sec_websocket_protocol, protocol);
    }));
    ws_.read_message_max(limits_.max_incoming_frame_bytes);
    ws_.async_accept(request_, asio::bind_executor(strand_, [self = shared_from_this()](beast::error_code ec) {
                       self->on_accept(ec);
                     }));
  }

  void on_accept(beast::error_code ec) {
    if (ec) return finish();
    bool start_writing = false;
    {
      std::lock_guard lock(mutex_);
      open_ = true;
      if (!queue_.empty() && !writing_) start_writing = writing_ = true;
    }
    // Called without the lock, so the listener may send from on_open. It runs before the first
    // read, so on_text can't precede it. A failed handshake goes to finish instead, so on_closed
    // can arrive without any on_open.
    if (auto listener = listener_.lock()) listener->on_open(shared_from_this());
    do_read();
    if (start_writing) write_next();
  }

  void do_read() {
    ws_.async_read(buffer_, asio::bind_executor(strand_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                     self->on_read(ec);
                   }));
  }

  void on_read(beast::error_code ec) {
    if (ec) return finish();
    if (ws_.got_text()) {
      std::string text = beast::buffers_to_string(buffer_.data());
      buffer_.consume(buffer_.size());
      if (auto listener = listener_.lock()) listener->on_text(shared_from_this(), std::move(text));
    } else {
      // Binary messages are ignored, but must still be consumed or the next message would be
      // appended to them.
      buffer_.consume(buffer_.size());
    }
    do_read();
  }

  void write_next() {
    Outgoing* next = nullptr;
    {
      std::lock_guard lock(mutex_);
      // Clearing writing_ in the same locked step as the empty check avoids a lost frame: a
      // concurrent enqueue is either seen here or finds writing_ false and starts a new chain.
      if (closed_ || queue_.empty()) {
        writing_ = false;
        return;
      }
      next = &queue_.front();  // stays valid: only this strand pops
    }
    if (!next->frame) return do_close(next->close_code);
    ws_.async_write(asio::buffer(*next->frame),
                    asio::bind_executor(strand_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      self->on_write(ec);
                    }));
  }

  void on_write(beast::error_code ec) {
    if (ec) return finish();
    Outgoing done;
    {
      std::lock_guard lock(mutex_);
      done = std::move(queue_.front());
      queue_.pop_front();
      // Bytes are released only after the write completes, so a frame in flight still counts
      // towards the limit.
      queued_bytes_ -= done.frame ? done.frame->size() : 0;
    }
    if (done.last) return do_close(done.close_code);
    write_next();
  }

  void do_close(std::uint16_t code) {
    // The read loop ends when the peer answers the close frame (or the handshake times out).
    ws_.async_close(websocket::close_reason(code),
                    asio::bind_executor(strand_, [self = shared_from_this()](beast::error_code ec) {
                      if (ec) self->finish();
                    }));
  }

  // Accept, read, write and close errors may all end here; closed_ lets only the first through, so
  // the listener hears on_closed once. The listener is called after the mutex is released.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      closed_ = true;
      queue_.clear();
      queued_bytes_ = 0;
    }
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    if (auto listener = listener_.lock()) listener->on_closed(shared_from_this());
  }

  asio::any_io_executor strand_;  // a strand; kept type-erased for Beast's work tracking
  websocket::stream<beast::tcp_stream> ws_;
  http::request<http::string_body> request_;
  std::string subprotocol_;
  ConnectionLimits limits_;
  std::weak_ptr<ConnectionListener> listener_;
  beast::flat_buffer buffer_;

  std::mutex mutex_;  // guards everything below
  std::deque<Outgoing> queue_;
  std::size_t queued_bytes_ = 0;
  bool open_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool closed_ = false;
  std::chrono::steady_clock::time_point stalled_until_{};
};

}  // namespace

std::shared_ptr<Connection> start_websocket_connection(std::uint64_t id, std::optional<std::string> user_id,
                                                       beast::tcp_stream stream, http::request<http::string_body> request,
                                                       std::string subprotocol, ConnectionLimits limits,
                                                       std::weak_ptr<ConnectionListener> listener) {
  auto connection = std::make_shared<WebSocketConnection>(id, std::move(user_id), std::move(stream), std::move(request),
                                                          std::move(subprotocol), limits, std::move(listener));
  connection->start();
  return connection;
}

}  // namespace velnix::dev::realtime
