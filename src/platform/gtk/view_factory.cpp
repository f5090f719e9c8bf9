/*
 * Makes GTK tab contexts and the views that live in them, turning the portable option objects back
 * into their GTK types by dynamic_cast and refusing with kInvalidState what does not fit.
 */
#include "platform/gtk/view_factory.hpp"

#include "platform/gtk/main_window.hpp"
#include "platform/gtk/web_context.hpp"
#include "platform/gtk/web_view.hpp"

namespace veska::gtk {

std::shared_ptr<webview::WebContext> GtkWebViewFactory::create_context(std::string folder,
                                                                       webview::ContextKind kind) {
    return std::make_shared<GtkWebContext>(std::move(folder), kind, downloads_);
}

Expected<std::unique_ptr<webview::WebView>> GtkWebViewFactory::create(
    const webview::ViewOptions& options, webview::Handlers handlers) {
    auto* window = dynamic_cast<MainWindow*>(options.parent);
    if (!window)
        return kInvalidState;
    // A kept environment is the tab context itself; otherwise the view's context is made ready.
    std::shared_ptr<ContextState> state;
    // The environment wins when both are set. dynamic_cast gives null for a null pointer as well
    // as for another type, so state stays empty if neither matches.
    if (auto* environment = dynamic_cast<GtkEnvironment*>(options.environment.get())) {
        state = environment->state();
    } else if (auto* context = dynamic_cast<GtkWebContext*>(options.context.get())) {
        state = context->state();
    }
    // The null test has to come first, because role_fits is given state->kind.
    if (!state || !webview::role_fits(options.role, state->kind))
        return kInvalidState;
    auto view = GtkWebView::create(*window, std::move(state), downloads_, painting_, options,
                                   std::move(handlers));
    if (!view)
        return view.error();
    return std::unique_ptr<webview::WebView>(std::move(view).value());
}

}  // namespace veska::gtk
