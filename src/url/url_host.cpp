// Host parsing: IPv6 literals, opaque hosts, domains and the IPv4 forms a domain can take.

#include <array>
#include <cstdint>
#include <optional>

#include "url/url.hpp"
#include "url/url_host.hpp"
#include "url/url_percent.hpp"

namespace veska::url::detail {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "%" is not in this list, so an opaque host may keep escapes such as "%41";
// is_forbidden_domain_byte adds it for domains, which have been decoded by then.
bool is_forbidden_host_byte(char c) {
    switch (c) {
        case '\0':
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_domain_byte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return is_forbidden_host_byte(c) || b <= 0x1F || c == '%' || b == 0x7F;
}

// --- IPv4 -------------------------------------------------------------------------------

// An IPv4 number part: decimal, "0x" hex or "0" octal. Values above 2^32 are capped there,
// which is enough to tell that they are out of range.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
    if (part.empty()) {
        return std::nullopt;
    }
    // A lone "0" is too short for the octal branch and reads as decimal 0, while a bare "0x" loses
    // its prefix and leaves no digits, which also gives 0.
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : part) {
        const int digit = hex_digit_value(c);
        if (digit < 0 || digit >= radix) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        // Capping inside the loop keeps long digit strings from wrapping: value is at most 2^32
        // before the multiplication, and 2^32 * 16 + 15 still fits in 64 bits.
        if (value > 0xFFFFFFFFull) {
            value = 0x100000000ull;
        }
    }
    return value;
}

// The domain's last label (ignoring one trailing dot) is a number: such a host must be IPv4.
bool ends_in_number(std::string_view domain) {
    if (!domain.empty() && domain.back() == '.') {
        domain.remove_suffix(1);
        if (domain.empty()) {
            return false;
        }
    }
    const std::size_t dot = domain.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    if (last.empty()) {
        return false;
    }
    bool all_digits = true;
    for (char c : last) {
        all_digits = all_digits && is_digit(c);
    }
    return all_digits || parse_ipv4_number(last).has_value();
}

void append_decimal(std::string& out, std::uint32_t value) {
    // Ten digits hold the largest 32-bit value, 4294967295. They are produced lowest first, so the
    // second loop writes them backwards.
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) {
        out.push_back(digits[--n]);
    }
}

// Accepts one to four parts, where the last part fills whatever bytes the earlier ones leave:
// "127.1" has the parts 127 and 1 and becomes 127.0.0.1. out is untouched until the whole input
// has been accepted.
bool parse_ipv4(std::string_view input, std::string& out) {
    if (!input.empty() && input.back() == '.') {
        input.remove_suffix(1);
    }
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    while (true) {
        const std::size_t dot = input.find('.');
        if (count == 4) {
            return false;
        }
        const auto number = parse_ipv4_number(input.substr(0, dot));
        if (!number) {
            return false;
        }
        numbers[count++] = *number;
        if (dot == std::string_view::npos) {
            break;
        }
        input.remove_prefix(dot + 1);
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) {
            return false;
        }
    }
    // The last part covers 5 - count bytes: with two parts the limit is 2^24, with four it is 2^8.
    // With a single part it is 2^32, so the capped value from parse_ipv4_number is refused here
    // too.
    const std::uint64_t limit = 1ull << (8 * (5 - count));
    if (numbers[count - 1] >= limit) {
        return false;
    }
    std::uint64_t address = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    out.clear();
    for (int shift = 24; shift >= 0; shift -= 8) {
        append_decimal(out, static_cast<std::uint32_t>((address >> shift) & 0xFF));
        if (shift != 0) {
            out.push_back('.');
        }
    }
    return true;
}

// --- IPv6 -------------------------------------------------------------------------------

bool parse_ipv6(std::string_view input, std::array<std::uint16_t, 8>& address) {
    address.fill(0);
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const std::size_t n = input.size();
    auto at = [&](std::size_t i) { return i < n ? input[i] : '\0'; };

    if (at(p) == ':') {
        if (at(p + 1) != ':') {
            return false;
        }
        p += 2;
        // Counting "::" as one piece makes it stand for at least one zero piece, so eight written
        // pieces plus "::" are refused.
        compress = ++piece;
    }
    while (p < n) {
        if (piece == 8) {
            return false;
        }
        if (input[p] == ':') {
            if (compress) {
                return false;
            }
            ++p;
            compress = ++piece;
            continue;
        }
        std::uint32_t value = 0;
        std::size_t length = 0;
        // Stops after four digits; a fifth is then neither "." nor ":" and fails below.
        while (length < 4 && p < n && hex_digit_value(input[p]) >= 0) {
            value = value * 16 + static_cast<std::uint32_t>(hex_digit_value(input[p]));
            ++p;
            ++length;
        }
        if (p < n && input[p] == '.') {
            // An embedded IPv4 address fills the last two pieces.
            if (length == 0 || piece > 6) {
                return false;
            }
            p -= length;
            int numbers_seen = 0;
            while (p < n) {
                if (numbers_seen > 0) {
                    if (input[p] == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return false;
                    }
                }
                if (!is_digit(at(p))) {
                    return false;
                }
                std::optional<std::uint32_t> ipv4_piece;
                while (is_digit(at(p))) {
                    const auto number = static_cast<std::uint32_t>(input[p] - '0');
                    if (!ipv4_piece) {
                        // A number that is 0 so far may not grow, which refuses leading zeros such
                        // as "01".
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return false;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) {
                        return false;
                    }
                    ++p;
                }
                // Two numbers share a piece: 192 and 168 give 192 * 256 + 168 = 0xC0A8. The piece
                // index moves on after the second and fourth number.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            if (numbers_seen != 4) {
                return false;
            }
            // The inner loop ran to the end of the input, so nothing can follow the embedded
            // address.
            break;
        }
        if (p < n && input[p] == ':') {
            ++p;
            // A single ":" at the end is an error, whereas in "1::" the second ":" is still ahead
            // and is handled at the top of the loop.
            if (p == n) {
                return false;
            }
        } else if (p < n) {
            return false;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // For "1::2:3" piece is 4 and compress is 2, so two swaps move 3 to index 7 and 2 to index
        // 6. The slots they leave receive the zeros from the initial fill.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return false;
    }
    return true;
}

void serialize_ipv6(const std::array<std::uint16_t, 8>& address, std::string& out) {
    // The first longest run of two or more zero pieces is written as "::".
    std::optional<std::size_t> compress;
    // Starting at 1 with a strict comparison skips single zero pieces and keeps the earlier of two
    // equally long runs.
    std::size_t best = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0) {
            ++j;
        }
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j == i ? i + 1 : j;
    }
    constexpr char hex[] = "0123456789abcdef";
    out.clear();
    out.push_back('[');
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) {
            continue;
        }
        ignore0 = false;
        if (compress == i) {
            // The piece before the run has already written its own ":", so one more completes the
            // "::"; at index 0 there is none before it and both are needed.
            out.append(i == 0 ? "::" : ":");
            ignore0 = true;
            continue;
        }
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int digit = (address[i] >> shift) & 15;
            // Drops leading zeros but keeps the last digit, so 0x00a0 is written "a0" and a zero
            // piece "0".
            if (digit != 0 || !leading || shift == 0) {
                out.push_back(hex[digit]);
                leading = false;
            }
        }
        if (i != 7) {
            out.push_back(':');
        }
    }
    out.push_back(']');
}

// --- opaque hosts -----------------------------------------------------------------------

bool parse_opaque_host(std::string_view input, std::string& out) {
    // Unlike a domain, the host keeps its letter case and its escapes, and an empty input succeeds
    // with an empty out.
    for (char c : input) {
        if (is_forbidden_host_byte(c)) {
            return false;
        }
    }
    out.clear();
    append_encoded(out, input, kC0ControlSet);
    return true;
}

}  // namespace

// Brackets are handled before the scheme matters, so both kinds of scheme accept IPv6 literals. A
// domain is decoded, converted to ASCII and checked, and then possibly read as IPv4, so "%3127.1"
// ends up as 127.0.0.1. When the result is false, out may hold a partial result.
bool parse_host(std::string_view input, bool special, std::string& out) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') {
            return false;
        }
        std::array<std::uint16_t, 8> address{};
        if (!parse_ipv6(input.substr(1, input.size() - 2), address)) {
            return false;
        }
        serialize_ipv6(address, out);
        return true;
    }
    if (!special) {
        return parse_opaque_host(input, out);
    }

    // Declared outside the branch because domain may view it until the conversion is done.
    std::string decoded;
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos) {
        decoded.reserve(input.size());
        append_decoded(decoded, input);
        domain = decoded;
    }
    // Ill-formed UTF-8 would decode to U+FFFD, which UTS #46 never allows in a domain.
    if (!is_valid_utf8(domain) || !domain_to_ascii(domain, out)) {
        return false;
    }
    // The check has to look at the converted text, since decoding can bring in delimiters: "a%2Fb"
    // becomes "a/b" and is refused here.
    for (char c : out) {
        if (is_forbidden_domain_byte(c)) {
            return false;
        }
    }
    if (ends_in_number(out)) {
        // The copy keeps the input of parse_ipv4 apart from out, which it clears and rewrites.
        const std::string ascii = out;
        return parse_ipv4(ascii, out);
    }
    return true;
}

}  // namespace veska::url::detail
