#pragma once
// A host state as start-up builds it, over the fake platform, in a fresh data folder: what the
// unit tests and the fuzzer drive.

#include <memory>
#include <string>
#include <vector>

#include "fake/fake_platform.hpp"
#include "fake/temp_dir.hpp"
#include "host/dispatcher.hpp"
#include "host/host_state.hpp"
#include "webview/handlers.hpp"

namespace veska::fake {

struct HostWorld {
    HostWorld() {
        state.window = std::make_unique<FakeWindow>();
        window = static_cast<FakeWindow*>(state.window.get());
        state.proxy = loop.create_proxy();
        state.views = &views;
        state.desktop = &desktop;
        const auto data = dir.path() / "Veska";
        std::filesystem::create_directories(data);
        state.settings_path = data / "options.json";
        state.history_path = data / "history.json";
        state.marker_path = data / "block-off";
        state.bookmarks_path = data / "favorites.json";
        state.blocker = std::make_shared<webview::BlockerFlag>(true);
        state.tab_context = views.create_context((data / "Web").string());
        webview::ViewOptions options;
        options.parent = state.window.get();
        state.ui_context = views.create_context((data / "UI").string());
        options.context = state.ui_context;
        options.html = "<!doctype html>";
        state.ui = std::move(views.create(options, webview::ui_handlers(state.proxy))).value();
        ui = views.last();
        recorder->clear();
    }

    // Handles one host event as the loop would.
    void event(const std::string& text) { window_event(platform::Event::Kind::User, text); }

    platform::ControlFlow window_event(platform::Event::Kind kind, std::string text = {}) {
        platform::ControlFlow flow;
        flow.exit(77);  // the handler must reset it
        host::handle(state, {kind, std::move(text)}, flow);
        return flow;
    }

    // Handles what handlers and completions posted meanwhile, in order, at most limit events.
    void drain(int limit = 1 << 20) {
        while (limit-- > 0 && !loop.sink->posted.empty()) {
            auto next = std::move(loop.sink->posted.front());
            loop.sink->posted.pop_front();
            event(next);
        }
    }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    FakeEventLoop loop{recorder};
    FakeWebViewFactory views{recorder};
    FakeDesktop desktop{recorder};
    TempDir dir;
    host::HostState state;
    FakeWindow* window = nullptr;
    FakeWebView* ui = nullptr;
};

}  // namespace veska::fake
