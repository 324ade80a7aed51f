// Stand-in for the real-time service while it is not part of the build: accepts nothing and
// drops every event.
#include "realtime/hub.h"

namespace velnix::dev::realtime {

// Empty, but it must be a complete type before make_unique and the destructor below use it.
struct Hub::Impl {};

Hub::Hub(boost::asio::io_context&, RealtimeBackend&, Clock) : impl_(std::make_unique<Impl>()) {}
Hub::~Hub() = default;
// The stream is owned here, so closing it ends the connection without an HTTP answer. The
// error_code overload keeps a failed close from throwing.
void Hub::accept(boost::beast::tcp_stream stream, boost::beast::http::request<boost::beast::http::string_body>) {
  boost::beast::error_code ignored;
  stream.socket().close(ignored);
}
void Hub::publish_channel_event(const std::string&, const nlohmann::json&, const std::optional<std::string>&) {}
void Hub::publish_user_event(const std::string&, const nlohmann::json&) {}
void Hub::revoke_channel(const std::string&, const std::string&) {}
// No connection is ever kept, so the counts here are zero and the user list is empty, whatever
// filter is passed.
std::size_t Hub::drop_connections(const std::optional<std::string>&) { return 0; }
std::size_t Hub::stall_connections(std::chrono::milliseconds, const std::optional<std::string>&) { return 0; }
std::size_t Hub::restart() { return 0; }
std::size_t Hub::disconnect_user(const std::string&) { return 0; }
std::vector<std::string> Hub::online_users() const { return {}; }
std::size_t Hub::connection_count() const { return 0; }
void Hub::shutdown() {}

}  // namespace velnix::dev::realtime
