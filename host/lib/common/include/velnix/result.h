// Small value-or-error type shared by the host libraries (std::expected is C++23).
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace velnix {

// A failure with a message meant for logs and for the UI layer's error value.
struct Error {
  std::string message;
};

// Holds either a value of T or an Error. Never throws on construction.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}           // NOLINT(implicit)
  Result(Error error) : error_(std::move(error.message)) {}  // NOLINT(implicit)

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

  // Empty when ok().
  const std::string& error() const { return error_; }

 private:
  std::optional<T> value_;
  std::string error_;
};

struct Ok {};
// Outcome of an operation without a value.
using Status = Result<Ok>;

inline Error make_error(std::string message) { return Error{std::move(message)}; }

}  // namespace velnix
