/*
 * Fills the window, event, view and desktop contracts with objects that answer at once and touch
 * no system resource. The factory makes the contexts and views, and drops the handlers and options
 * it is given, so no view calls back into the host and the caller must supply the events. Status
 * calls succeed through a default Status. Only two totals change: posts counted by the sink and
 * script bytes counted by a view.
 */
#pragma once
// Views and a window that do nothing, so that a benchmark measures the host alone.

#include <memory>

#include "contract/event_loop.hpp"
#include "contract/webview.hpp"

namespace veska::bench {

class NullWindow : public platform::Window {
  public:
    platform::ClientSize client_size() const override { return {1200, 820}; }
    double scale_factor() const override { return 1.0; }
};

class NullSink : public platform::EventSink {
  public:
    // The text is dropped unread, so a post never returns as an event. The counter is a plain
    // integer, so posts must come from one thread at a time.
    void post(std::string) override { ++posted; }
    std::size_t posted = 0;
};

class NullEnvironment : public webview::Environment {};

class NullContext : public webview::WebContext {
  public:
    NullContext(std::string folder, webview::ContextKind kind)
        : folder_(std::move(folder)), kind_(kind) {}
    const std::string& folder() const override { return folder_; }
    webview::ContextKind kind() const override { return kind_; }

  private:
    std::string folder_;
    webview::ContextKind kind_;
};

class NullView : public webview::WebView {
  public:
    Status set_bounds(const webview::Rect&) override { return {}; }
    Status set_visible(bool) override { return {}; }
    Status focus() override { return {}; }
    Status navigate(std::string_view) override { return {}; }
    Status reload() override { return {}; }
    Status go_back() override { return {}; }
    Status go_forward() override { return {}; }
    Status stop() override { return {}; }
    // Adds up lengths only: scripts of 300 and 40 bytes leave 340. The dispatcher benchmark reads
    // this total from the UI view through a downcast to NullView.
    Status execute_script(std::string_view script) override {
        bytes += script.size();
        return {};
    }
    // These 31 characters outgrow the usual in-object buffer of std::string, so a call normally
    // costs one heap allocation, which the measurement includes.
    Expected<std::string> source() override {
        return std::string("https://www.example.com/a/b?c=d");
    }
    bool source_started_by_user() override { return true; }
    Status set_memory_level(webview::MemoryLevel) override { return {}; }
    Status cover(std::string_view) override { return {}; }
    Status open_download_list() override { return {}; }
    std::shared_ptr<webview::Environment> environment() override { return environment_; }
    Status add_source_changed_handler(std::function<void()>) override { return {}; }
    Status add_accelerator_key_handler(webview::AcceleratorKeyHandler) override { return {}; }
    Status add_request_filter(std::shared_ptr<webview::BlockerFlag>,
                              webview::RequestFilterHandlers) override {
        return {};
    }
    // The one view call that reports an error, so callers take their path without a profile.
    Expected<std::shared_ptr<webview::Profile>> profile() override { return kNotSupported; }

    std::size_t bytes = 0;

  private:
    std::shared_ptr<webview::Environment> environment_ = std::make_shared<NullEnvironment>();
};

class NullFactory : public webview::WebViewFactory {
  public:
    std::shared_ptr<webview::WebContext> create_context(std::string folder,
                                                        webview::ContextKind kind) override {
        return std::make_shared<NullContext>(std::move(folder), kind);
    }
    Expected<std::unique_ptr<webview::WebView>> create(const webview::ViewOptions&,
                                                       webview::Handlers) override {
        // Converted to the base pointer by hand, because Expected's implicit conversion cannot
        // chain a second user-defined one.
        return std::unique_ptr<webview::WebView>(std::make_unique<NullView>());
    }
};

class NullDesktop : public platform::Desktop {
  public:
    // Gives the same answer as a cancelled dialog.
    std::optional<std::string> pick_folder(std::string_view) override { return std::nullopt; }
    Status open_downloads_folder() override { return {}; }
    void show_message(std::string_view) override {}
};

}  // namespace veska::bench
