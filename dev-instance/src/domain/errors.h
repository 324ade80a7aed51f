// The error a request fails with: an HTTP status, a stable code and a readable message.
#pragma once

#include <stdexcept>
#include <string>

namespace velnix::dev {

class ApiError : public std::runtime_error {
 public:
  ApiError(int status, std::string code, const std::string& message)
      : std::runtime_error(message), status_(status), code_(std::move(code)) {}
  int status() const { return status_; }
  const std::string& code() const { return code_; }

 private:
  int status_;
  std::string code_;
};

inline ApiError not_found(const std::string& what) { return ApiError(404, "not_found", what + " not found"); }
inline ApiError forbidden(const std::string& why) { return ApiError(403, "forbidden", why); }
inline ApiError invalid(const std::string& why) { return ApiError(422, "invalid", why); }
inline ApiError bad_request(const std::string& why) { return ApiError(400, "bad_request", why); }

}  // namespace velnix::dev
