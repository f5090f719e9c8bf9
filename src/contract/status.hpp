#pragma once
// Results of web-view and platform operations: success or the component's error code.
// No exception ever crosses the contract; callers report the error or drop it, and a drop is
// always written out as ignore(...), so that a forgotten result is a compiler warning.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace veska {

// A component error code, with a short static description of its cause for the one line a
// start-up failure prints. 0 is never used for an error.
struct Error {
    std::int32_t code = -1;
    const char* what = "failed";
};

inline constexpr Error kFailed{-1, "failed"};               // generic failure
inline constexpr Error kNotSupported{-2, "not supported"};  // the component lacks it
inline constexpr Error kInvalidState{
    -3, "closed or not ready"};  // the view was closed, the loop is gone

// Success, or an error code.
class [[nodiscard]] Status {
  public:
    constexpr Status() = default;
    constexpr Status(Error error) : error_(error) {}  // NOLINT: implicit by design

    static constexpr Status success() { return {}; }
    constexpr bool ok() const { return !error_.has_value(); }
    constexpr explicit operator bool() const { return ok(); }
    constexpr Error error() const { return error_.value_or(Error{0, ""}); }

  private:
    std::optional<Error> error_;
};

namespace detail {
// Reading the value of an error is a programming fault: stop at once instead of reading garbage.
[[noreturn]] inline void no_value(Error error) {
    std::fprintf(stderr, "veska: value of a failed result read (%s, error %d)\n", error.what,
                 error.code);
    std::abort();
}
}  // namespace detail

// A value, or an error code.
template <class T>
class [[nodiscard]] Expected {
  public:
    Expected(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
    Expected(Error error) : error_(error) {}         // NOLINT: implicit by design

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() & { return checked(); }
    T&& value() && { return std::move(checked()); }
    const T& value() const& { return checked(); }
    T* operator->() { return &checked(); }
    const T* operator->() const { return &checked(); }
    T& operator*() { return checked(); }
    const T& operator*() const { return checked(); }
    Error error() const { return error_; }
    Status status() const { return ok() ? Status::success() : Status(error_); }

  private:
    T& checked() {
        if (!value_)
            detail::no_value(error_);
        return *value_;
    }
    const T& checked() const {
        if (!value_)
            detail::no_value(error_);
        return *value_;
    }

    std::optional<T> value_;
    Error error_{0, ""};
};

// Marks results dropped on purpose: the result of a web-view or platform operation is ignored
// unless the behaviour names a reaction to its failure.
template <class... Results>
constexpr void ignore(const Results&...) {}

}  // namespace veska
