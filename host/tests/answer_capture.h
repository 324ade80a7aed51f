// Records what a host command answered, for tests that drive the dispatcher directly.
#pragma once

#include <string>

#include "core/dispatcher.h"

namespace velnix::testing {

struct Answer {
  bool done = false;
  bool ok = false;
  Json value;
  std::string error;
};

inline Responder capture(Answer& answer) {
  return Responder([&answer](bool ok, const Json& value, const std::string& error) {
    answer = Answer{true, ok, value, error};
  });
}

}  // namespace velnix::testing
