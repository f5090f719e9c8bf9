#pragma once
// The one answer a blocked request gets, wherever it is given (WebKit's UI process on GTK, the
// test fake): an empty 204 that is never cached, so that switching the blocker off lets the real
// resource load, and that fetch() and XMLHttpRequest from any origin read as a 204 instead of a
// network error.

#include <array>
#include <string_view>
#include <utility>

namespace veska::filter {

struct BlockedAnswer {
    int status;
    std::string_view reason;
    std::array<std::pair<std::string_view, std::string_view>, 2> headers;  // name, value
};

inline constexpr BlockedAnswer kBlockedAnswer{
    204, "No Content", {{{"Cache-Control", "no-store"}, {"Access-Control-Allow-Origin", "*"}}}};

}  // namespace veska::filter
