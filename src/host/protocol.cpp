/*
 * Splits incoming event text into word, id and rest, and builds the script calls that go back to
 * the UI page. Each page_call overload opens the call with its op, appends its arguments in order
 * and closes it; send then runs the finished script in the UI view.
 */
#include "host/protocol.hpp"

#include <array>
#include <charconv>

#include "host/host_state.hpp"
#include "webview/json_string.hpp"

namespace veska::host {

using webview::append_json_string;

// "+7" gives 7, while "12a" and "4294967296" give 0, so a caller can't tell a bad token from a
// real 0.
std::uint32_t read_id(std::string_view token) {
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    if (token.empty())
        return 0;
    std::uint64_t value = 0;
    for (const char c : token) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so value stays within 32 bits before the next multiplication
        // and the 64-bit sum can't overflow.
        if (value > 0xFFFFFFFFull)
            return 0;
    }
    return static_cast<std::uint32_t>(value);
}

// Only single spaces separate fields: "go 7 a b" gives id 7 and rest "a b", but a doubled space
// after the word makes the id token empty, so the id reads as 0. The fields point into text, which
// must outlive the event.
HostEvent read_host_event(std::string_view text) {
    HostEvent event;
    const auto first = text.find(' ');
    if (first == std::string_view::npos) {
        event.word = text;
        return event;
    }
    event.word = text.substr(0, first);
    const auto after = text.substr(first + 1);
    const auto second = after.find(' ');
    if (second == std::string_view::npos) {
        event.id = read_id(after);
        return event;
    }
    event.id = read_id(after.substr(0, second));
    event.rest = after.substr(second + 1);
    return event;
}

namespace {

void append_number(std::string& out, std::uint32_t value) {
    // Ten digits hold the largest value, 4294967295, so the conversion can't run out of room.
    std::array<char, 10> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

std::string open_call(std::string_view op, std::size_t extra) {
    std::string out;
    // extra is the caller's estimate for its arguments; it only saves reallocations, and the
    // string still grows if escaping needs more.
    out.reserve(op.size() + extra + 16);
    out += "receive([";
    append_json_string(out, op);
    return out;
}

std::string close_call(std::string out) {
    out += "])";
    return out;
}

}  // namespace

std::string page_call(std::string_view op) {
    return close_call(open_call(op, 0));
}

std::string page_call(std::string_view op, std::uint32_t id) {
    auto out = open_call(op, 11);
    // 11 is a comma and up to ten digits.
    out.push_back(',');
    append_number(out, id);
    return close_call(std::move(out));
}

std::string page_call(std::string_view op, std::string_view text) {
    auto out = open_call(op, text.size() + 3);
    out.push_back(',');
    append_json_string(out, text);
    return close_call(std::move(out));
}

std::string page_call(std::string_view op, std::uint32_t id, std::string_view text) {
    auto out = open_call(op, text.size() + 14);
    out.push_back(',');
    append_number(out, id);
    out.push_back(',');
    append_json_string(out, text);
    return close_call(std::move(out));
}

std::string page_call(std::string_view op, std::uint32_t id, std::uint32_t number) {
    auto out = open_call(op, 22);
    out.push_back(',');
    append_number(out, id);
    out.push_back(',');
    append_number(out, number);
    return close_call(std::move(out));
}

std::string page_call(std::string_view op, std::uint32_t id, std::string_view text, bool flag) {
    // 20 is 11 for the id, 3 for the text's comma and quotes, and 6 for ",false".
    auto out = open_call(op, text.size() + 20);
    out.push_back(',');
    append_number(out, id);
    out.push_back(',');
    append_json_string(out, text);
    out += flag ? ",true" : ",false";
    return close_call(std::move(out));
}

std::string page_call(std::string_view op, bool flag, std::string_view text) {
    auto out = open_call(op, text.size() + 9);
    out += flag ? ",true," : ",false,";
    append_json_string(out, text);
    return close_call(std::move(out));
}

void send(HostState& state, const std::string& call) {
    ignore(state.ui->execute_script(call));
}

}  // namespace veska::host
