#pragma once
// Results of web-view and platform operations: success or the component's error code.
// No exception ever crosses the contract; callers report the error or drop it.

#include <cstdint>
#include <optional>
#include <utility>

namespace veska {

// A component error code. 0 is never used for an error.
struct Error {
    std::int32_t code = -1;
};

inline constexpr Error kFailed{-1};        // generic failure
inline constexpr Error kNotSupported{-2};  // the component lacks the interface
inline constexpr Error kInvalidState{-3};  // the view was closed, the loop is gone

// Success, or an error code.
class Status {
  public:
    constexpr Status() = default;
    constexpr Status(Error error) : error_(error) {}  // NOLINT: implicit by design

    static constexpr Status success() { return {}; }
    constexpr bool ok() const { return !error_.has_value(); }
    constexpr explicit operator bool() const { return ok(); }
    constexpr Error error() const { return error_.value_or(Error{0}); }

  private:
    std::optional<Error> error_;
};

// A value, or an error code.
template <class T>
class Expected {
  public:
    Expected(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
    Expected(Error error) : error_(error) {}         // NOLINT: implicit by design

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T& value() const& { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    Error error() const { return error_; }
    Status status() const { return ok() ? Status::success() : Status(error_); }

  private:
    std::optional<T> value_;
    Error error_{0};
};

}  // namespace veska
