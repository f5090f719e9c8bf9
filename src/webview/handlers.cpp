/*
 * Turns web view callbacks into short text events posted to the host, and decides which
 * navigations go on. The chrome's view gets one set of handlers, and each tab a set that puts the
 * tab's id into its events. Each handler owns a clone of the event proxy, so it does not depend on
 * the reference passed in. State that must last between calls, the one-time load and the last
 * percent told, is held through shared pointers.
 */
#include "webview/handlers.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/base64.hpp"

namespace veska::webview {

bool tab_navigation_allowed(std::string_view uri) {
    return is_web_address(uri) || uri == "about:blank" || uri.starts_with("blob:");
}

bool UiNavigationRule::allow(std::string_view uri) {
    if (!uri.starts_with(kHtmlDocumentPrefix))
        return false;
    // Only an HTML document uses up the one load; an address refused above leaves it open.
    const bool allowed = !loaded_;
    loaded_ = true;
    return allowed;
}

Handlers ui_handlers(const platform::EventProxy& proxy) {
    Handlers handlers;
    // Copies of the handler share this rule, so a copy cannot allow a second document.
    auto rule = std::make_shared<UiNavigationRule>();
    handlers.navigation_starting = [rule](std::string_view uri) { return rule->allow(uri); };
    handlers.new_window = [](std::string_view) {};
    handlers.web_message = [proxy = proxy.clone()](std::string_view text) {
        proxy.post(std::string(text));
    };
    handlers.process_failed = [proxy = proxy.clone()] { proxy.post(std::string(kUiCrashedEvent)); };
    // The chrome's page has no history: its steps are the active tab's, as the page's own
    // buttons and keys ask for them.
    handlers.history_step = [proxy = proxy.clone()](HistoryStep step) {
        proxy.post(step == HistoryStep::Back ? "back" : "forward");
    };
    return handlers;
}

std::optional<std::uint32_t> LoadReport::update(bool loading, double progress) {
    // Done is told once per load: a further report without a load in between finds loading_ false
    // and tells nothing.
    if (!loading) {
        const bool was = loading_;
        loading_ = false;
        percent_ = 0;
        if (was)
            return kDone;
        return std::nullopt;
    }
    // A progress that is not finite counts as 0, since a NaN would pass through the clamp into
    // lround. A progress of 0.426 becomes 43.
    const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    const auto percent = static_cast<std::uint32_t>(std::lround(clamped * 100));
    // Checking loading_ as well lets the first 0 percent of a load through, although percent_ is
    // already 0 then.
    if (loading_ && percent == percent_)
        return std::nullopt;
    loading_ = true;
    percent_ = percent;
    return percent;
}

std::string icon_value(std::string_view png) {
    if (png.empty())
        return {};
    return std::string(kIconPrefix) + base::base64(png);
}

Handlers tab_handlers(const platform::EventProxy& proxy, std::uint32_t id) {
    Handlers handlers;
    // The same text as source_changed_handler posts; it names the tab but carries no address.
    const std::string source = "source " + std::to_string(id);
    handlers.navigation_starting = [](std::string_view uri) { return tab_navigation_allowed(uri); };
    handlers.new_window = [proxy = proxy.clone()](std::string_view uri) {
        // Requests for other addresses end here without an event.
        if (is_web_address(uri))
            proxy.post("popup 0 " + std::string(uri));
    };
    handlers.title_changed = [proxy = proxy.clone(), prefix = "title " + std::to_string(id) +
                                                              " "](std::string_view title) {
        proxy.post(prefix + std::string(title));
    };
    handlers.content_loading = [proxy = proxy.clone(), source] { proxy.post(source); };
    handlers.navigation_completed = [proxy = proxy.clone(), source] { proxy.post(source); };
    // The lambda's own captures are const, so the changing report sits behind a pointer.
    handlers.load_progress = [proxy = proxy.clone(), report = std::make_shared<LoadReport>(),
                              prefix = "load " + std::to_string(id) + " "](bool loading,
                                                                           double progress) {
        const auto told = report->update(loading, progress);
        if (told)
            proxy.post(prefix + (*told == LoadReport::kDone ? "done" : std::to_string(*told)));
    };
    handlers.icon_changed = [proxy = proxy.clone(), prefix = "icon " + std::to_string(id) + " "](
                                std::string_view png) { proxy.post(prefix + icon_value(png)); };
    return handlers;
}

std::function<void()> source_changed_handler(const platform::EventProxy& proxy, std::uint32_t id) {
    return [proxy = proxy.clone(), text = "source " + std::to_string(id)] { proxy.post(text); };
}

AcceleratorKeyHandler accelerator_key_handler(const platform::EventProxy& proxy) {
    return [proxy = proxy.clone()](AcceleratorKeyEvent& event) -> Status {
        const auto kind = event.kind();
        if (!kind)
            return kind.error();
        const auto key = event.virtual_key();
        if (!key)
            return key.error();
        // Key releases and keys without Ctrl stay unhandled and go their usual way.
        if (*kind != KeyEventKind::KeyDown || !event.ctrl_down())
            return {};
        bool caught = false;
        for (auto code : keys::kCaught)
            caught = caught || code == *key;
        if (!caught)
            return {};
        // The key is claimed before the event is posted; if that fails, the error is returned and
        // the host hears nothing of the key.
        if (auto handled = event.set_handled(true); !handled)
            return handled;
        // Shift matters only for T: Ctrl+Shift+T posts "key 1000", while Ctrl+Shift+W posts "key
        // 87" just like Ctrl+W.
        const std::uint32_t code = (*key == keys::kT && event.shift_down()) ? keys::kShiftT : *key;
        proxy.post("key " + std::to_string(code));
        return {};
    };
}

}  // namespace veska::webview
