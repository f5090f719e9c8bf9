// Why each test below is enough: for an http(s) URL of this shape, the parser's input cleaning
// changes nothing before the first "?" or "#" (no tab, newline, control, space or non-ASCII byte
// there, and the URL starts with a letter), the authority has no "@", an ASCII host is only
// lower-cased ("xn--" labels included, as browsers take them; the empty label after the root's
// trailing "." is kept, as no length check applies), and the path state copies bytes outside the
// path percent-encode set unchanged except for dot segments. Whatever follows the first "?" or "#"
// is query or fragment, which can neither fail nor change the host or path.

#include "filter/request_fast_path.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace veska::filter {
namespace {

enum ByteClass : std::uint8_t {
    kHostByte = 1,  // a-z, 0-9, "-" (the "." is handled on its own)
    kPathByte = 2,  // kept as it is by the path state of a special URL
};

constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 'a'; c <= 'z'; ++c) {
        classes[c] |= kHostByte;
    }
    for (int c = '0'; c <= '9'; ++c) {
        classes[c] |= kHostByte;
    }
    classes['-'] |= kHostByte;
    // Printable ASCII, without the path percent-encode set (space " # < > ? ^ ` { }) and
    // without "\", which a special URL reads as "/".
    for (int c = 0x21; c <= 0x7E; ++c) {
        classes[c] |= kPathByte;
    }
    for (char c : std::string_view("\"#<>?^`{}\\")) {
        classes[static_cast<unsigned char>(c)] &= static_cast<std::uint8_t>(~kPathByte);
    }
    return classes;
}

constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

bool has_class(char c, ByteClass wanted) {
    return (kClasses[static_cast<unsigned char>(c)] & wanted) != 0;
}

// A segment the parser might read as "." or ".." ("%2e" forms included). Every such segment
// starts with "." or "%" and consists of ".", "%", "2" and "e"/"E"; this test is a little wider.
bool may_be_dot_segment(std::string_view segment) {
    if (segment.empty() || (segment[0] != '.' && segment[0] != '%') || segment.size() > 6) {
        return false;
    }
    for (char c : segment) {
        if (c != '.' && c != '%' && c != '2' && c != 'e' && c != 'E') {
            return false;
        }
    }
    return true;
}

// Reads the host from pos; returns its end, or npos when it is not certainly kept as it is.
// Every label is non-empty (no leading or doubled "."; one trailing "." for the root is kept as
// it is), and the last one does not start with a digit, so the host can never be taken for an
// IPv4 address (which drops the root's dot, or fails).
std::size_t read_host(std::string_view url, std::size_t pos) {
    const std::size_t begin = pos;
    std::size_t label = pos;
    std::size_t last = pos;  // the last non-empty label
    for (; pos < url.size(); ++pos) {
        const char c = url[pos];
        if (has_class(c, kHostByte)) {
            continue;
        }
        if (c != '.') {
            break;
        }
        if (pos == label) {
            return std::string_view::npos;
        }
        last = label;
        label = pos + 1;
    }
    if (pos != label) {
        last = label;
    } else if (pos == begin) {
        return std::string_view::npos;
    }
    if (url[last] >= '0' && url[last] <= '9') {
        return std::string_view::npos;
    }
    return pos;
}

// Reads an optional ":" port from pos; returns its end, or npos unless it is a valid port.
std::size_t read_port(std::string_view url, std::size_t pos) {
    if (pos == url.size() || url[pos] != ':') {
        return pos;
    }
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (++pos; pos < url.size() && url[pos] >= '0' && url[pos] <= '9'; ++pos) {
        value = value * 10 + static_cast<std::uint32_t>(url[pos] - '0');
        if (++digits > 5) {
            return std::string_view::npos;
        }
    }
    return value <= 65535 ? pos : std::string_view::npos;
}

// Reads the path from pos up to the first "?" or "#"; returns its end, or npos when the parser
// would change it.
std::size_t read_path(std::string_view url, std::size_t pos) {
    std::size_t segment = pos;
    for (; pos < url.size(); ++pos) {
        const char c = url[pos];
        if (c == '?' || c == '#') {
            break;
        }
        if (!has_class(c, kPathByte)) {
            return std::string_view::npos;
        }
        if (c == '/') {
            if (may_be_dot_segment(url.substr(segment, pos - segment))) {
                return std::string_view::npos;
            }
            segment = pos + 1;
        }
    }
    if (may_be_dot_segment(url.substr(segment, pos - segment))) {
        return std::string_view::npos;
    }
    return pos;
}

}  // namespace

std::optional<RequestParts> fast_request_parts(std::string_view url) {
    std::size_t host_begin = 0;
    if (url.starts_with("https://")) {
        host_begin = 8;
    } else if (url.starts_with("http://")) {
        host_begin = 7;
    } else {
        return std::nullopt;
    }
    const std::size_t host_end = read_host(url, host_begin);
    if (host_end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t path_begin = read_port(url, host_end);
    if (path_begin == std::string_view::npos ||
        (path_begin < url.size() && url[path_begin] != '/' && url[path_begin] != '?' &&
         url[path_begin] != '#')) {
        return std::nullopt;
    }
    const std::size_t path_end = read_path(url, path_begin);
    if (path_end == std::string_view::npos) {
        return std::nullopt;
    }
    RequestParts parts{url.substr(host_begin, host_end - host_begin),
                       url.substr(path_begin, path_end - path_begin)};
    // A special URL's empty path is the list of one empty segment.
    if (parts.path.empty()) {
        parts.path = "/";
    }
    return parts;
}

}  // namespace veska::filter
