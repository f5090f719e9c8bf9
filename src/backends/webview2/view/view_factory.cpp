/*
 * Makes the WebView2 contexts and views behind the general webview interfaces. create() checks the
 * options, settles on an environment, either the one handed in or a new one, and passes it to
 * WebView::create; the first step that fails ends the call with its error.
 */
#include "backends/webview2/view/view_factory.hpp"

#include "backends/webview2/app/main_window.hpp"
#include "backends/webview2/view/environment.hpp"
#include "backends/webview2/view/web_view.hpp"

namespace veska::webview2 {

std::shared_ptr<webview::WebContext> WebViewFactory::create_context(std::string folder,
                                                                    webview::ContextKind kind) {
    // Only stores folder and kind; the environment is started by create().
    return std::make_shared<WebContext>(std::move(folder), kind);
}

Expected<std::unique_ptr<webview::WebView>> WebViewFactory::create(
    const webview::ViewOptions& options, webview::Handlers handlers) {
    // The cast gives null for a null pointer as well as for another backend's type, so one test
    // covers both.
    auto* window = dynamic_cast<MainWindow*>(options.parent);
    auto* context = dynamic_cast<WebContext*>(options.context.get());
    if (!window || !context)
        return kInvalidState;
    if (!webview::role_fits(options.role, context->kind()))
        return Error{kInvalidState.code, "the view's role does not fit its context"};
    // A kept environment serves only views of its own folder.
    auto environment = std::dynamic_pointer_cast<Environment>(options.environment);
    if (environment && environment->folder() != context->folder())
        environment.reset();
    if (!environment) {
        // Both conditions must hold: a context of another kind gets FALSE even when the options
        // ask for extensions.
        const bool extensions = options.extensions && context->kind() == webview::ContextKind::Tabs;
        auto created = create_environment(context->folder(), extensions);
        if (!created)
            return created.error();
        environment = std::move(created).value();
    }
    // reports_ is shared, so all views of this factory report downloads to the same object.
    auto view =
        WebView::create(*window, std::move(environment), options, std::move(handlers), reports_);
    if (!view)
        return view.error();
    return std::unique_ptr<webview::WebView>(std::move(view).value());
}

}  // namespace veska::webview2
