#pragma once
// URLs as the WHATWG URL Standard parses them. The request filter reads the serialised host and
// path of every request URL from here, so the parser keeps to the standard's results exactly:
// hosts of http(s) URLs come out lower-case and in ASCII (IDNA labels as "xn--"), IPv4 hosts in
// dotted decimal, paths percent-encoded and with dot segments resolved.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veska::url {

namespace detail {
struct Record;
struct Writer;
}  // namespace detail

// A parsed URL held as its serialisation plus the positions of its parts; the accessors are
// views into href() and live as long as the Url.
class Url {
  public:
    // The serialisations under the names of the standard's URL interface.
    std::string_view href() const { return href_; }
    std::string_view protocol() const { return view(0, scheme_end_ + 1); }  // with ":"
    std::string_view username() const;
    std::string_view password() const;
    std::string_view host() const;      // host with ":" port when there is one
    std::string_view hostname() const;  // the serialised host, empty when there is none
    std::string_view port() const;      // empty for a missing or default port
    std::string_view pathname() const;
    std::string_view search() const;  // "?" query, empty when the query is empty or null
    std::string_view hash() const;    // "#" fragment, empty when the fragment is empty or null

    // The record behind them, where null and empty differ.
    std::string_view scheme() const { return view(0, scheme_end_); }
    bool special() const { return special_; }
    std::optional<std::string_view> serialized_host() const;  // no value when the host is null
    std::optional<std::uint16_t> port_number() const;
    bool has_opaque_path() const { return opaque_path_; }
    std::optional<std::string_view> query() const;
    std::optional<std::string_view> fragment() const;

  private:
    friend struct detail::Writer;
    static constexpr std::size_t npos = std::string::npos;

    std::string_view view(std::size_t begin, std::size_t end) const {
        return std::string_view(href_).substr(begin, end - begin);
    }
    std::size_t path_end() const;

    std::string href_;
    std::size_t scheme_end_ = 0;    // the ":" after the scheme
    std::size_t username_end_ = 0;  // ":" before a password, "@", or host_begin_
    std::size_t host_begin_ = 0;
    std::size_t host_end_ = 0;
    std::size_t path_begin_ = 0;
    std::size_t query_begin_ = npos;     // the "?", if the query is not null
    std::size_t fragment_begin_ = npos;  // the "#", if the fragment is not null
    std::int32_t port_ = -1;
    bool has_host_ = false;
    bool opaque_path_ = false;
    bool special_ = false;
};

// Parses input (UTF-8; ill-formed bytes count as U+FFFD), relative to base when given. No value
// when the input, or the base, is not a valid URL.
std::optional<Url> parse(std::string_view input,
                         std::optional<std::string_view> base = std::nullopt);
std::optional<Url> parse(std::string_view input, const Url& base);

// True for well-formed UTF-8 (no surrogates, overlong forms or truncated sequences).
bool is_valid_utf8(std::string_view text);

// Appends text to out with every ill-formed sequence replaced by U+FFFD, the way a UTF-8
// decoder followed by an encoder would.
void append_utf8_repaired(std::string& out, std::string_view text);

}  // namespace veska::url
