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
        window = static_cast<FakeWindow*>(state.window.get());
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

    // The host state as start-up builds it, in a fresh data folder.
    host::HostState start() {
        const auto data = dir.path() / "Veska";
        std::filesystem::create_directories(data);
        return host::make_host_state(
                   {std::make_unique<FakeWindow>(), loop.create_proxy(), &views, &desktop, data})
            .value();
    }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    FakeEventLoop loop{recorder};
    FakeWebViewFactory views{recorder};
    FakeDesktop desktop{recorder};
    TempDir dir;
    host::HostState state{start()};
    FakeWindow* window = nullptr;
    FakeWebView* ui = nullptr;
};

}  // namespace veska::fake
