// The smallest HTTP front a Hub needs: accepts on 127.0.0.1, reads one request and hands
// WebSocket upgrades at /cable to the hub; anything else gets 404.
#pragma once

#include <memory>

#include <boost/asio/io_context.hpp>

#include "realtime/hub.h"

namespace velnix::dev::realtime::testing {

class LoopbackServer {
 public:
  LoopbackServer(boost::asio::io_context& io, Hub& hub, unsigned short port = 0);
  ~LoopbackServer();
  unsigned short port() const;
  void stop();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace velnix::dev::realtime::testing
