// A tiny HTTP/1.1 server on 127.0.0.1 for the updater tests: fixed answers per path, one
// connection at a time, every connection closed after its answer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace velnix::testing {

// Answers HTTP requests from one background thread, which the constructor starts once the socket
// listens and its port is known. Tests register answers with set() and read hit counts with
// requests(); both share their maps with the thread under mutex_. The destructor raises stop_ and
// joins the thread before it closes the listening socket, so the thread never polls a closed
// descriptor.
class TestHttpServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    bool send_length = true;  // false: the body ends when the connection closes
    // Above zero: half the body is sent, then nothing for this long before the close.
    std::chrono::milliseconds stall{0};
  };

  TestHttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    // The address was bound with port 0, so the kernel picked a free port, and getsockname() tells
    // which.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~TestHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  void set(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int requests(const std::string& path) {
    std::lock_guard lock(mutex_);
    // A path that was never requested gives 0, because operator[] inserts a zero count.
    return counts_[path];
  }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms timeout bounds how long an idle thread takes to see stop_.
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) {
        serve(c);
        ::close(c);
      }
    }
  }

  void serve(int c) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      head.append(buf, static_cast<std::size_t>(n));
    }
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 6 - 3 - 1 = 2 characters
    // from index 4.
    std::size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
    std::string path = head.substr(sp1 + 1, sp2 - sp1 - 1);
    Answer answer{404, "not found", true};
    {
      std::lock_guard lock(mutex_);
      ++counts_[path];
      // The answer is copied under the lock, so sending or stalling later doesn't block set() and
      // requests().
      if (auto it = answers_.find(path); it != answers_.end()) answer = it->second;
    }
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nConnection: close\r\n";
    if (answer.send_length) out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    // Content-Length still names the full size when only half is sent, so the client keeps waiting
    // for the rest.
    out += "\r\n" + (answer.stall.count() > 0 ? answer.body.substr(0, answer.body.size() / 2) : answer.body);
    std::size_t sent = 0;
    while (sent < out.size()) {
      ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
    const auto until = std::chrono::steady_clock::now() + answer.stall;
    while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> counts_;
  std::thread thread_;
};

}  // namespace velnix::testing
