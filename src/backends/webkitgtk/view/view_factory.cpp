#include "backends/webkitgtk/view/view_factory.hpp"

#include "backends/webkitgtk/app/main_window.hpp"
#include "backends/webkitgtk/view/web_context.hpp"
#include "backends/webkitgtk/view/web_view.hpp"

namespace veska::webkitgtk {

std::shared_ptr<webview::WebContext> GtkWebViewFactory::create_context(std::string folder,
                                                                       webview::ContextKind kind) {
    auto context = std::make_shared<GtkWebContext>(std::move(folder), kind, downloads_);
    context->set_extension_events(extension_events_);
    if (kind == webview::ContextKind::Tabs)
        tab_contexts_.push_back(context);
    return context;
}

void GtkWebViewFactory::prepare_tab_contexts() {
    for (const auto& weak : tab_contexts_) {
        if (auto context = weak.lock())
            GtkWebView::prepare_spare(*context->state());
    }
}

Expected<std::unique_ptr<webview::WebView>> GtkWebViewFactory::create(
    const webview::ViewOptions& options, webview::Handlers handlers) {
    auto* window = dynamic_cast<MainWindow*>(options.parent);
    if (!window)
        return kInvalidState;
    // A kept environment is the tab context itself; otherwise the view's context is made ready.
    std::shared_ptr<ContextState> state;
    if (auto* environment = dynamic_cast<GtkEnvironment*>(options.environment.get())) {
        state = environment->state();
    } else if (auto* context = dynamic_cast<GtkWebContext*>(options.context.get())) {
        state = context->state();
    }
    if (!state || !webview::role_fits(options.role, state->kind))
        return Error{kInvalidState.code, "the view's role does not fit its context"};
    const bool chrome = options.role == webview::ViewRole::Chrome;
    auto view = GtkWebView::create(*window, std::move(state), downloads_, painting_, options,
                                   std::move(handlers));
    if (!view)
        return view.error();
    // The first new tab need not wait for a web process either; its spare is made once the
    // start page is up, so that it does not slow the start.
    if (chrome)
        view.value()->when_loaded([this] { prepare_tab_contexts(); });
    return std::unique_ptr<webview::WebView>(std::move(view).value());
}

}  // namespace veska::webkitgtk
