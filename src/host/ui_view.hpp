#pragma once
// The UI web view: the options it is made with, and a new one in place of a view whose web
// process died.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

#include "contract/event_loop.hpp"
#include "contract/webview.hpp"
#include "host/geometry.hpp"
#include "host/host_state.hpp"

namespace veska::host {

// A page that takes its web process down each time it loads would be made again and again; after
// this many new views within the window of time below, a dead UI view is left as it is until the
// window has passed.
inline constexpr std::size_t kUiRestartLimit = 3;
inline constexpr std::chrono::seconds kUiRestartWindow{60};

// What a dead UI view's cover says: the limit holds it until the first input after the window
// of time; or the new view could not be made, which is not tried again.
inline constexpr std::string_view kUiWaitsForInput =
    "Die Oberfläche startet nach einer kurzen Pause bei der nächsten Eingabe neu.";
inline constexpr std::string_view kUiNotMadeAgain =
    "Die Oberfläche konnte nicht neu gestartet werden.";

// The UI page in the UI context, covering the whole client area, on the chrome's own colour.
webview::ViewOptions ui_view_options(platform::Window* parent,
                                     std::shared_ptr<webview::WebContext> context,
                                     const Geometry& geometry);

// The UI web view's web process died: the chrome is blank and takes no key. A new UI view loads
// the page again, which asks for the stored texts with `ready` as at start. The new page knows no
// tabs and numbers its tabs from 1 again, so the page's tab web views are closed and the layout
// starts afresh; the hidden extension view, the host's own, stays.
void ui_process_failed(HostState& state);

// Called for every event but the window's close: a UI view the limit left dead is made again
// as soon as the window of time allows it. A dead view posts nothing more and takes no key or
// click; it is covered, so that it does not look alive, and its window reports the user's
// input while it is. The next event from a tab, a key or click in the window, or the window
// itself is the first chance.
void revive_ui(HostState& state);

}  // namespace veska::host
