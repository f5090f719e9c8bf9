#pragma once
// The host and path of a request URL read straight from its text, for the shape nearly every
// request URL has. The request decision uses it to skip the full URL parse.

#include <optional>
#include <string_view>

namespace veska::filter {

// What the full parse would give as hostname() and pathname(); views into the URL (or "/").
struct RequestParts {
    std::string_view host;
    std::string_view path;
};

// The parts of url when it is certainly of the common shape: "http://" or "https://", a host of
// lower-case ASCII letters, digits, "-" and "." that the parser keeps as it is (the root's
// trailing "." included), an optional decimal port, and a path the parser leaves unchanged. No
// value for anything else, valid or not; such URLs need the full parse.
std::optional<RequestParts> fast_request_parts(std::string_view url);

}  // namespace veska::filter
