#pragma once
// The host message protocol: reading host events, writing page calls.

#include <cstdint>
#include <string>
#include <string_view>

namespace veska::host {

struct HostState;

// A host event split into its three fields. Views into the event's text.
struct HostEvent {
    std::string_view word;
    std::uint32_t id = 0;
    std::string_view rest;
};

// Unsigned 32-bit decimal with an optional "+"; anything else reads as 0.
std::uint32_t read_id(std::string_view token);

// Word up to the first space, id token up to the second, rest after it.
HostEvent read_host_event(std::string_view text);

// Page calls: "receive(" + compact JSON array + ")".
std::string page_call(std::string_view op);
std::string page_call(std::string_view op, std::uint32_t id);
std::string page_call(std::string_view op, std::string_view text);
std::string page_call(std::string_view op, std::uint32_t id, std::string_view text);
std::string page_call(std::string_view op, std::uint32_t id, std::uint32_t number);
std::string page_call(std::string_view op, bool flag, std::string_view text);
std::string page_call(std::string_view op, std::uint32_t id, std::string_view text, bool flag);

// Runs a page call in the UI web view; its result is never examined.
void send(HostState& state, const std::string& call);

}  // namespace veska::host
