#include "host/dispatcher.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "extensions/extension_request.hpp"
#include "filter/page_filter.hpp"
#include "host/extension_pages.hpp"
#include "host/extension_tabs.hpp"
#include "host/protocol.hpp"
#include "host/stored_files.hpp"
#include "host/tab_table.hpp"
#include "host/ui_view.hpp"
#include "host/window_size.hpp"
#include "url/url.hpp"
#include "webview/handlers.hpp"

namespace veska::host {
namespace {

constexpr std::string_view kExtensionsUnavailable = "Erweiterungen nicht verfügbar";

// An address from another program as the page gets it: only a web address, in the parser's
// serialisation (the scheme in lower case, as the page's own checks want it).
std::optional<std::string> web_address(std::string_view text) {
    const auto parsed = url::parse(text);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https"))
        return std::nullopt;
    return std::string(parsed->href());
}

void open(HostState& state, std::string_view text) {
    const auto address = web_address(text);
    if (!address)
        return;
    if (state.page_ready) {
        send(state, page_call("open", std::string_view(*address)));
    } else {
        state.opens.push_back(*address);
    }
}

void ready(HostState& state) {
    // The page reads what it wrote last, also when that is still kept by a coalesced write.
    flush_writes(state);
    const auto settings = read_stored(state.settings_path, Shape::Object, "{}");
    state.settings_write.unreadable = settings.unreadable;
    send(state, page_call("prefs", std::string_view(settings.text)));
    const auto history = read_stored(state.history_path, Shape::List, "[]");
    state.history_write.unreadable = history.unreadable;
    send(state, page_call("init", state.blocker->on(), std::string_view(history.text)));
    const auto bookmarks = read_stored(state.bookmarks_path, Shape::List, "[]");
    state.bookmarks_write.unreadable = bookmarks.unreadable;
    send(state, page_call("marks", std::string_view(bookmarks.text)));
    // What other programs handed over while the page was starting.
    state.page_ready = true;
    for (const auto& address : std::exchange(state.opens, {}))
        send(state, page_call("open", std::string_view(address)));
}

// Only id 1 means on; anything else, such as the 0 read from a missing or malformed id, means off.
// The script goes to every view in the table, so open pages change without a reload. The marker
// stands for off, hence the negation, and make_host_state negates it again at start-up.
void toggle(HostState& state, std::uint32_t id) {
    const bool on = id == 1;
    state.blocker->set(on);
    const auto script = on ? filter::page_filter_installer() : filter::page_filter_removal();
    for (auto& [tab, view] : state.tabs)
        ignore(view->execute_script(script));
    set_marker(state.marker_path, !on);
}

void source(HostState& state, std::uint32_t id) {
    const auto entry = state.tabs.find(id);
    if (entry == state.tabs.end())
        return;
    auto& view = *entry->second;
    if (state.blocker->on())
        ignore(view.execute_script(filter::page_filter_installer()));
    if (auto address = view.source()) {
        if (state.extension_tabs)
            state.extension_tabs->moved(id, *address);
        // An address the page reached by itself updates the tab's current record.
        send(state, view.source_started_by_user()
                        ? page_call("url", id, std::string_view(*address))
                        : page_call("url", id, std::string_view(*address), true));
    }
}

void send_mark(HostState& state, const std::optional<DownloadMark>& mark) {
    if (mark)
        send(state, page_call("dl", mark->percent, mark_word(mark->kind)));
}

void downloads(HostState& state) {
    const auto entry = state.tabs.find(state.active);
    if (entry != state.tabs.end()) {
        ignore(entry->second->open_download_list(downloads_button(state.geometry)));
        send_mark(state, state.downloads.seen());
    } else {
        ignore(state.desktop->open_downloads_folder());
    }
}

// Serves ext, install and removeext; the word tells the callee which one. The view must be ensured
// first, since begin() is dereferenced unchecked. The table is ordered by id, so an ordinary tab
// is taken before the hidden view, whose id 4294967295 sorts last.
void extension_request(HostState& state, const HostEvent& event) {
    if (!ensure_extension_view(state))
        return;
    auto& view = *state.tabs.begin()->second;
    const auto result = extensions::handle_extension_request(
        view, event.word, std::string(event.rest), state.proxy, *state.desktop);
    if (!result)
        send(state, page_call("notice", kExtensionsUnavailable));
}

// A tab's load progress, as its handler tells it (webview::LoadReport): a percent while it loads,
// then "done". Anything else is no report of that handler.
void load(HostState& state, const HostEvent& event) {
    if (state.extension_tabs)
        state.extension_tabs->loading(event.id, event.rest != "done");
    if (event.rest == "done") {
        send(state, page_call("load", event.id, std::string_view("done")));
        return;
    }
    const bool digits = !event.rest.empty() && event.rest.size() <= 3 &&
                        std::all_of(event.rest.begin(), event.rest.end(),
                                    [](char c) { return c >= '0' && c <= '9'; });
    const auto percent = digits ? read_id(event.rest) : 101;
    if (percent <= 100)
        send(state, page_call("load", event.id, percent));
}

void focus_ui(HostState& state) {
    ignore(state.ui->focus());
}

// What the dispatcher does for one host event word.
using Action = void (*)(HostState& state, const HostEvent& event);

struct WordAction {
    std::string_view word;
    Action action;
};

// The host event words, in the order of the protocol's table of host events. The word is
// compared byte for byte; any other word is ignored.
constexpr WordAction kWords[] = {
    {"ready", [](HostState& state, const HostEvent&) { ready(state); }},
    {"show", [](HostState& state, const HostEvent& event) { show(state, event.id); }},
    {"focus",
     [](HostState& state, const HostEvent&) {
         focus_ui(state);
         send(state, page_call("key", webview::keys::kL));
     }},
    {"go", [](HostState& state, const HostEvent& event) { go(state, event.id, event.rest); }},
    {"close", [](HostState& state, const HostEvent& event) { close(state, event.id); }},
    {"back", [](HostState& state, const HostEvent&) { back(state); }},
    {"forward", [](HostState& state, const HostEvent&) { forward(state); }},
    {"reload", [](HostState& state, const HostEvent&) { reload(state); }},
    {"downloads", [](HostState& state, const HostEvent&) { downloads(state); }},
    {"panel",
     [](HostState& state, const HostEvent& event) {
         // A popup lies beside the panel's row it came from.
         if (event.id == 0)
             close_extension_page(state);
         panel(state, event.id);
     }},
    {"suggest", [](HostState& state, const HostEvent& event) { suggestions(state, event.id); }},
    {"eco", [](HostState& state, const HostEvent& event) { eco(state, event.id != 0); }},
    {"toggle", [](HostState& state, const HostEvent& event) { toggle(state, event.id); }},
    {"prefs",
     [](HostState& state, const HostEvent& event) {
         state.settings_write.write(state.settings_path, std::string(event.rest), state.clock());
     }},
    {"history",
     [](HostState& state, const HostEvent& event) {
         state.history_write.write(state.history_path, std::string(event.rest), state.clock());
     }},
    {"save",
     [](HostState& state, const HostEvent& event) {
         state.bookmarks_write.write(state.bookmarks_path, std::string(event.rest), state.clock());
     }},
    {"ext", [](HostState& state, const HostEvent& event) { extension_request(state, event); }},
    {"install", [](HostState& state, const HostEvent& event) { extension_request(state, event); }},
    {"removeext",
     [](HostState& state, const HostEvent& event) { extension_request(state, event); }},
    {"items",
     [](HostState& state, const HostEvent& event) { send(state, page_call("items", event.rest)); }},
    {"notice", [](HostState& state,
                  const HostEvent& event) { send(state, page_call("notice", event.rest)); }},
    {"hit",
     [](HostState& state, const HostEvent& event) { send(state, page_call("hit", event.id)); }},
    {"fail", [](HostState& state, const HostEvent&) { send(state, page_call("fail")); }},
    {"title",
     [](HostState& state, const HostEvent& event) {
         if (state.extension_tabs)
             state.extension_tabs->titled(event.id, event.rest);
         send(state, page_call("title", event.id, event.rest));
     }},
    {"source", [](HostState& state, const HostEvent& event) { source(state, event.id); }},
    {"popup",
     [](HostState& state, const HostEvent& event) { send(state, page_call("popup", event.rest)); }},
    {"key",
     [](HostState& state, const HostEvent& event) {
         if (event.id == webview::keys::kL)
             focus_ui(state);
         send(state, page_call("key", event.id));
     }},
    // Beside the protocol's words: the chrome's stop button, a tab's load progress and its
    // site's icon (a PNG data: address, or "" for none; the page checks it before drawing).
    {"stop", [](HostState& state, const HostEvent&) { stop(state); }},
    {"load", [](HostState& state, const HostEvent& event) { load(state, event); }},
    {"icon", [](HostState& state,
                const HostEvent& event) { send(state, page_call("icon", event.id, event.rest)); }},
    // The host's own: an address another program handed over (veska URL…).
    {"open", [](HostState& state, const HostEvent& event) { open(state, event.rest); }},
    // UI page: a closed tab comes back with its history ("reopen <new id> <closed id>
    // <address>"), and the closed tabs' histories are forgotten with the page's history.
    {"reopen",
     [](HostState& state, const HostEvent& event) { reopen(state, event.id, event.rest); }},
    {"forget", [](HostState& state, const HostEvent&) { state.closed_sessions.clear(); }},
    // UI page: an extension's toolbar action clicked in its row ("action <row top> <id>"),
    // its options page asked for ("options 0 <id>"). The component's: an action's state for
    // the page, a popup opened, a page closed by itself, an extension's openOptionsPage.
    {"action", [](HostState& state,
                  const HostEvent& event) { extension_action(state, event.id, event.rest); }},
    {"options",
     [](HostState& state, const HostEvent& event) { extension_options(state, event.rest); }},
    {"actionstate", [](HostState& state,
                       const HostEvent& event) { send(state, page_call("action", event.rest)); }},
    {"actionopen",
     [](HostState& state, const HostEvent& event) { extension_page_opened(state, event.rest); }},
    {"actionclosed",
     [](HostState& state, const HostEvent& event) { extension_page_closed(state, event.rest); }},
    {"extoptions",
     [](HostState& state, const HostEvent& event) { extension_options(state, event.rest); }},
    // UI page: a tab an extension opens behind the shown one.
    {"behind",
     [](HostState& state, const HostEvent& event) { behind(state, event.id, event.rest); }},
    // The host's own: news of a download, for the downloads button.
    {webview::kDownloadEvent,
     [](HostState& state, const HostEvent& event) {
         if (const auto report = webview::read_download_event(event.id, event.rest))
             send_mark(state, state.downloads.report(*report));
     }},
    // The host's own: the UI web view's web process died.
    {webview::kUiCrashedEvent,
     [](HostState& state, const HostEvent&) { ui_process_failed(state); }},
};

// The first entry with the word wins, so a duplicate further down would never run. Null tells
// dispatch to drop the event.
Action find_action(std::string_view word) {
    // Sizes differ for most entries, so few words are compared byte by byte.
    for (const auto& entry : kWords) {
        if (entry.word == word)
            return entry.action;
    }
    return nullptr;
}

}  // namespace

// The fields of event are views into text, so text must stay alive until the action returns. For
// example, "hit 7" gives word "hit" and id 7, and the page receives ["hit",7].
void dispatch(HostState& state, std::string_view text) {
    const auto event = read_host_event(text);
    if (const auto action = find_action(event.word))
        action(state, event);
}

namespace {

// Writes what is due and asks the loop to wake for the next one.
void write_due(HostState& state, platform::ControlFlow& flow) {
    const auto now = state.clock();
    std::optional<std::chrono::milliseconds> next;
    for (const auto& due : {state.settings_write.write_due(state.settings_path, now),
                            state.history_write.write_due(state.history_path, now),
                            state.bookmarks_write.write_due(state.bookmarks_path, now),
                            state.window_write.write_due(state.window_path, now)}) {
        if (due && (!next || *due < *next))
            next = due;
    }
    if (next)
        flow.wake_after(static_cast<std::uint32_t>(std::max<std::int64_t>(1, next->count())));
}

// The size the window opens with next time, stored when it changes.
void keep_window_size(HostState& state) {
    const auto restored = measure(state.window->restored_size(), state.window->scale_factor());
    if (restored.width == 0 || restored.height == 0)
        return;
    auto text = window_size_text({restored.width, restored.height});
    if (text == state.window_text)
        return;
    state.window_text = text;
    state.window_write.write(state.window_path, std::move(text), state.clock());
}

}  // namespace

void handle(HostState& state, const platform::Event& event, platform::ControlFlow& flow) {
    flow.wait();
    flow.wake_after(0);
    state.geometry = measure(state.window->client_size(), state.window->scale_factor());
    if (event.kind != platform::Event::Kind::CloseRequested)
        revive_ui(state);
    switch (event.kind) {
        case platform::Event::Kind::Resized:
        case platform::Event::Kind::ScaleFactorChanged:
            close_extension_page(state);  // its place moved with the window's edge
            relayout(state);
            keep_window_size(state);
            break;
        case platform::Event::Kind::CloseRequested:
            flush_writes(state);
            flow.exit(0);
            return;
        case platform::Event::Kind::User:
            dispatch(state, event.text);
            break;
        case platform::Event::Kind::Input:  // only wakes a dead UI view, above
        case platform::Event::Kind::Wake:
        case platform::Event::Kind::Other:
            break;
    }
    write_due(state, flow);
}

}  // namespace veska::host
