#include "velnix/oauth_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "velnix/oauth_request.h"

namespace velnix::oauth {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kLingerLimit{2000};
// Connections served at once by one listener; bounds descriptors and memory.
constexpr std::size_t kMaxConnections = 64;

// The captured callback URL, shared between listener threads and the commands. Never
// destroyed: listener threads may still run while the process exits.
struct Slot {
  std::mutex mutex;
  std::optional<std::string> url;
};
Slot& slot() {
  static Slot* s = new Slot;
  return *s;
}

void store_callback(std::string url) {
  std::lock_guard lock(slot().mutex);
  slot().url = std::move(url);
}

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

// Running listeners, and a pipe whose read end becomes readable to make them all stop.
struct Registry {
  std::mutex mutex;
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::list<Entry> listeners;
  int stop_pipe[2] = {-1, -1};

  // Joins listeners that have ended on their own. Caller holds the mutex.
  void reap() {
    for (auto it = listeners.begin(); it != listeners.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = listeners.erase(it);
      } else {
        ++it;
      }
    }
  }
};

// Never destroyed, for the same reason as the slot (and joinable threads must not be
// destroyed).
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

struct Connection {
  int fd;
  RequestHeadReader reader;
  Clock::time_point deadline;
  enum class Phase { reading, answering, lingering } phase = Phase::reading;
  std::size_t sent = 0;
};

class ListenerLoop {
 public:
  ListenerLoop(int listen_fd, std::uint16_t port, int stop_fd, ListenerOptions options)
      : listen_fd_(listen_fd), port_(port), stop_fd_(stop_fd), options_(options) {}

  void run() {
    while (listen_fd_ >= 0 || !connections_.empty()) {
      std::vector<pollfd> fds;
      fds.push_back({stop_fd_, POLLIN, 0});
      // At the cap, new connections wait in the backlog until a slot frees up.
      bool accepting = listen_fd_ >= 0 && connections_.size() < kMaxConnections;
      if (accepting) fds.push_back({listen_fd_, POLLIN, 0});
      for (auto& c : connections_)
        fds.push_back({c.fd, static_cast<short>(c.phase == Connection::Phase::answering ? POLLOUT : POLLIN), 0});

      int rc = ::poll(fds.data(), fds.size(), poll_timeout_ms());
      if (rc < 0 && errno != EINTR) break;
      if (fds[0].revents != 0) break;  // stop requested

      std::size_t first_conn = 1;
      if (accepting) {
        if (fds[1].revents != 0) accept_all();
        first_conn = 2;
      }
      // Connections accepted above are not in fds yet; serve those that were.
      std::size_t polled = fds.size() - first_conn;
      for (std::size_t i = 0; i < polled; ++i)
        if (fds[first_conn + i].revents != 0) serve(connections_[i]);
      expire();
      std::erase_if(connections_, [](const Connection& c) { return c.fd < 0; });
    }
    for (auto& c : connections_) close_fd(c.fd);
    close_fd(listen_fd_);
  }

 private:
  static void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  int poll_timeout_ms() const {
    if (connections_.empty()) return -1;
    auto next = connections_.front().deadline;
    for (auto& c : connections_) next = std::min(next, c.deadline);
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
  }

  void accept_all() {
    while (connections_.size() < kMaxConnections) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        connections_.push_back({fd, {}, Clock::now() + options_.request_timeout});
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // Any other failure (descriptor exhaustion …) ends the listener, as a failed accept
      // would for a one-shot server; connections already accepted are still answered.
      close_fd(listen_fd_);
      return;
    }
  }

  void serve(Connection& c) {
    if (c.phase == Connection::Phase::answering) {
      write_answer(c);
      return;
    }
    if (c.phase == Connection::Phase::lingering) {
      discard_input(c);
      return;
    }
    char buf[8192];
    for (;;) {
      ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) {
        c.reader.feed(std::string_view(buf, static_cast<std::size_t>(n)));
        if (c.reader.head_complete()) break;
        continue;
      }
      if (n == 0) {
        c.reader.finish();
        break;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      close_fd(c.fd);  // reset by the peer: nobody left to answer
      return;
    }
    // The URL is stored before the rest of the head is read and before the answer, so a
    // poll racing with the browser already sees it.
    if (c.reader.line_complete()) capture(c.reader.target());
    if (c.reader.head_complete()) start_answer(c);
  }

  void capture(const std::optional<std::string>& target) {
    if (captured_ || !target || !is_callback_target(*target)) return;
    captured_ = true;
    store_callback("http://127.0.0.1:" + std::to_string(port_) + *target);
    close_fd(listen_fd_);  // one redirect per sign-in
  }

  void start_answer(Connection& c) {
    c.phase = Connection::Phase::answering;
    c.deadline = Clock::now() + options_.request_timeout;
    write_answer(c);
  }

  void write_answer(Connection& c) {
    const std::string& answer = callback_response();
    while (c.sent < answer.size()) {
      ssize_t n = ::send(c.fd, answer.data() + c.sent, answer.size() - c.sent, MSG_NOSIGNAL);
      if (n > 0) {
        c.sent += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      close_fd(c.fd);  // write errors are ignored
      return;
    }
    // Closing with unread request bytes would reset the connection and could destroy the
    // answer in flight; read what the client still sends until it closes or time runs out.
    ::shutdown(c.fd, SHUT_WR);
    c.phase = Connection::Phase::lingering;
    c.deadline = Clock::now() + std::min<std::chrono::milliseconds>(options_.request_timeout, kLingerLimit);
    discard_input(c);
  }

  void discard_input(Connection& c) {
    char buf[8192];
    for (;;) {
      ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      close_fd(c.fd);
      return;
    }
  }

  // A silent connection gets the page once its time is up; a stalled reader is dropped.
  void expire() {
    auto now = Clock::now();
    for (auto& c : connections_) {
      if (c.fd < 0 || c.deadline > now) continue;
      if (c.phase != Connection::Phase::reading) {
        close_fd(c.fd);
      } else {
        c.reader.finish();
        capture(c.reader.target());
        start_answer(c);
      }
    }
  }

  int listen_fd_;
  std::uint16_t port_;
  int stop_fd_;
  ListenerOptions options_;
  bool captured_ = false;
  std::vector<Connection> connections_;
};

}  // namespace

Result<std::uint16_t> start_oauth_server(const ListenerOptions& options) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return make_error(os_error_text(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
    int err = errno;
    ::close(fd);
    return make_error(os_error_text(err));
  }
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    int err = errno;
    ::close(fd);
    return make_error(os_error_text(err));
  }
  std::uint16_t port = ntohs(addr.sin_port);

  {
    std::lock_guard lock(slot().mutex);
    slot().url.reset();
  }

  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  reg.reap();
  if (reg.stop_pipe[0] < 0 && ::pipe2(reg.stop_pipe, O_CLOEXEC) != 0) {
    ::close(fd);
    return make_error(os_error_text(errno));
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([fd, port, stop = reg.stop_pipe[0], options, done] {
      ListenerLoop(fd, port, stop, options).run();
      done->store(true);
    });
    reg.listeners.push_back({std::move(thread), done});
  } catch (const std::system_error&) {
    ::close(fd);
    return make_error("failed to spawn thread");
  }
  return port;
}

std::string poll_oauth_callback() {
  std::lock_guard lock(slot().mutex);
  std::string url = slot().url.value_or(std::string());
  slot().url.reset();
  return url;
}

void stop_oauth_listeners() {
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  if (reg.stop_pipe[0] < 0) return;
  char byte = 1;
  while (::write(reg.stop_pipe[1], &byte, 1) < 0 && errno == EINTR) {
  }
  for (auto& entry : reg.listeners) entry.thread.join();
  reg.listeners.clear();
  // A fresh pipe for listeners started later.
  ::close(reg.stop_pipe[0]);
  ::close(reg.stop_pipe[1]);
  reg.stop_pipe[0] = reg.stop_pipe[1] = -1;
}

}  // namespace velnix::oauth
