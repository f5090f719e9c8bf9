#include "host/dispatcher.hpp"

#include "extensions/extension_request.hpp"
#include "filter/page_filter.hpp"
#include "host/protocol.hpp"
#include "host/stored_files.hpp"
#include "host/tab_table.hpp"
#include "host/ui_view.hpp"
#include "webview/handlers.hpp"

namespace veska::host {
namespace {

constexpr std::string_view kExtensionsUnavailable = "Erweiterungen nicht verfügbar";
constexpr std::uint32_t kKeyL = 76;

void ready(HostState& state) {
    const auto settings = read_stored(state.settings_path, Shape::Object, "{}");
    state.settings_unreadable = settings.unreadable;
    send(state, page_call("prefs", std::string_view(settings.text)));
    const auto history = read_stored(state.history_path, Shape::List, "[]");
    state.history_unreadable = history.unreadable;
    send(state, page_call("init", state.blocker->on(), std::string_view(history.text)));
    const auto bookmarks = read_stored(state.bookmarks_path, Shape::List, "[]");
    state.bookmarks_unreadable = bookmarks.unreadable;
    send(state, page_call("marks", std::string_view(bookmarks.text)));
}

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
    if (auto address = view.source())
        send(state, page_call("url", id, std::string_view(*address)));
}

void downloads(HostState& state) {
    const auto entry = state.tabs.find(state.active);
    if (entry != state.tabs.end()) {
        ignore(entry->second->open_download_list());
    } else {
        ignore(state.desktop->open_downloads_folder());
    }
}

void extension_request(HostState& state, std::string_view word, std::string_view rest) {
    if (!ensure_extension_view(state))
        return;
    auto& view = *state.tabs.begin()->second;
    const auto result = extensions::handle_extension_request(view, word, std::string(rest),
                                                             state.proxy, *state.desktop);
    if (!result)
        send(state, page_call("notice", kExtensionsUnavailable));
}

void focus_ui(HostState& state) {
    ignore(state.ui->focus());
}

}  // namespace

void dispatch(HostState& state, std::string_view text) {
    const auto event = read_host_event(text);
    const auto word = event.word;
    const auto id = event.id;
    const auto rest = event.rest;
    // Words are 2 to 9 bytes; a switch on the first byte keeps the comparisons few.
    switch (word.empty() ? '\0' : word.front()) {
        case 'b':
            if (word == "back")
                back(state);
            break;
        case 'c':
            if (word == "close") {
                close(state, id);
            } else if (word == webview::kUiCrashedEvent) {
                ui_process_failed(state);
            }
            break;
        case 'd':
            if (word == "downloads")
                downloads(state);
            break;
        case 'e':
            if (word == "eco") {
                eco(state, id != 0);
            } else if (word == "ext") {
                extension_request(state, word, rest);
            }
            break;
        case 'f':
            if (word == "focus") {
                focus_ui(state);
                send(state, page_call("key", kKeyL));
            } else if (word == "forward") {
                forward(state);
            } else if (word == "fail") {
                send(state, page_call("fail"));
            }
            break;
        case 'g':
            if (word == "go")
                go(state, id, rest);
            break;
        case 'h':
            if (word == "hit") {
                send(state, page_call("hit", id));
            } else if (word == "history") {
                write_stored(state.history_path, rest, state.history_unreadable);
            }
            break;
        case 'i':
            if (word == "items") {
                send(state, page_call("items", rest));
            } else if (word == "install") {
                extension_request(state, word, rest);
            }
            break;
        case 'k':
            if (word == "key") {
                if (id == kKeyL)
                    focus_ui(state);
                send(state, page_call("key", id));
            }
            break;
        case 'n':
            if (word == "notice")
                send(state, page_call("notice", rest));
            break;
        case 'p':
            if (word == "panel") {
                panel(state, id);
            } else if (word == "prefs") {
                write_stored(state.settings_path, rest, state.settings_unreadable);
            } else if (word == "popup") {
                send(state, page_call("popup", rest));
            }
            break;
        case 'r':
            if (word == "ready") {
                ready(state);
            } else if (word == "reload") {
                reload(state);
            } else if (word == "removeext") {
                extension_request(state, word, rest);
            }
            break;
        case 's':
            if (word == "show") {
                show(state, id);
            } else if (word == "source") {
                source(state, id);
            } else if (word == "save") {
                write_stored(state.bookmarks_path, rest, state.bookmarks_unreadable);
            }
            break;
        case 't':
            if (word == "title") {
                send(state, page_call("title", id, rest));
            } else if (word == "toggle") {
                toggle(state, id);
            }
            break;
        default:
            break;
    }
}

void handle(HostState& state, const platform::Event& event, platform::ControlFlow& flow) {
    flow.wait();
    state.geometry = measure(state.window->client_size(), state.window->scale_factor());
    switch (event.kind) {
        case platform::Event::Kind::Resized:
        case platform::Event::Kind::ScaleFactorChanged:
            relayout(state);
            break;
        case platform::Event::Kind::CloseRequested:
            flow.exit(0);
            break;
        case platform::Event::Kind::User:
            dispatch(state, event.text);
            break;
        case platform::Event::Kind::Other:
            break;
    }
}

}  // namespace veska::host
