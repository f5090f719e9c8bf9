#pragma once
// A host state as start-up builds it, over the fake platform, in a fresh data folder.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake/fake_platform.hpp"
#include "fake/temp_dir.hpp"
#include "host/dispatcher.hpp"
#include "host/host_state.hpp"
#include "webview/handlers.hpp"

namespace veska::fake {

class HostFixture : public ::testing::Test {
  protected:
    HostFixture() {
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
        options.context = views.create_context((data / "UI").string());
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

    // Handles what handlers and completions posted meanwhile, in order.
    void drain() {
        while (!loop.sink->posted.empty()) {
            auto next = std::move(loop.sink->posted.front());
            loop.sink->posted.pop_front();
            event(next);
        }
    }

    // Page calls sent since the last call of this function.
    std::vector<std::string> page_calls() {
        auto calls = std::vector<std::string>(ui->scripts.begin() + seen_, ui->scripts.end());
        seen_ = ui->scripts.size();
        return calls;
    }

    // Calls recorded for one view, without its page calls.
    std::vector<std::string> calls_of(int number) const {
        std::vector<std::string> out;
        const auto prefix = "#" + std::to_string(number) + " ";
        for (const auto& call : recorder->calls) {
            if (call.starts_with(prefix) && !call.starts_with(prefix + "script")) {
                out.push_back(call.substr(prefix.size()));
            }
        }
        return out;
    }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    FakeEventLoop loop{recorder};
    FakeWebViewFactory views{recorder};
    FakeDesktop desktop{recorder};
    TempDir dir;
    host::HostState state;
    FakeWindow* window = nullptr;
    FakeWebView* ui = nullptr;

  private:
    std::size_t seen_ = 0;
};

}  // namespace veska::fake
