#pragma once
// The event loop's only handler: carries out every host event on the host state.

#include <string_view>

#include "contract/event_loop.hpp"
#include "host/host_state.hpp"

namespace veska::host {

void handle(HostState& state, const platform::Event& event, platform::ControlFlow& flow);

// One host event, already measured (handle() does both).
void dispatch(HostState& state, std::string_view text);

}  // namespace veska::host
