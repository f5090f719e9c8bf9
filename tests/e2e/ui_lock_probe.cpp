// Drives the real UI web view (GtkEventLoop, main window, GtkWebViewFactory, the UI handlers)
// with a page that tries every way out: links, a form, location changes, reloads and
// window.open. After each try and some main-loop time the view must still show the same
// document: the same data: address, no second load, and the marker the page drew at load.
// Prints one line per try and exits 0 when the page held, 1 otherwise.
//   ui_lock_probe FOLDER   (FOLDER: where the UI context keeps its data)

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backends/webkitgtk/app/event_loop.hpp"
#include "backends/webkitgtk/view/view_factory.hpp"
#include "webview/handlers.hpp"

namespace {

using veska::webview::WebView;

// Each try gets a fresh view with this page; @TRY@ becomes the try's number, so that a late
// message of an earlier view is never taken for one of the current view. The marker is drawn at
// load, so a reload would show a new one.
constexpr std::string_view kPage = R"html(<!doctype html>
<meta charset="utf-8"><title>lock</title>
<a id="away" href="http://fixture.test/away">away</a>
<a id="blank" href="http://fixture.test/blank" target="_blank">new window</a>
<a id="data" href="data:text/html;charset=utf-8;base64,PHA+b3RoZXI8L3A+">other document</a>
<form id="form" action="http://fixture.test/form"><input name="q" value="x"></form>
<script>
  window.report = (word, text) => window.ipc.postMessage(word + ' @TRY@ ' + text);
  window.marker = String(Math.random()).slice(2);
  report('loaded', window.marker);
</script>)html";

struct Try {
    const char* name;
    std::function<void(WebView&)> run;
    std::string answer;  // a message the page must send for this try, if any
};

std::function<void(WebView&)> script(std::string text) {
    return [text = std::move(text)](WebView& view) { ignore(view.execute_script(text)); };
}

std::vector<Try> tries() {
    return {
        {"link click", script("document.getElementById('away').click()"), {}},
        {"link with a new-window target", script("document.getElementById('blank').click()"), {}},
        {"link to another HTML document", script("document.getElementById('data').click()"), {}},
        {"form submission", script("document.getElementById('form').submit()"), {}},
        {"location.href assignment", script("location.href = 'http://fixture.test/assigned'"), {}},
        {"location.assign of an HTML document",
         script("location.assign('data:text/html;charset=utf-8;base64,PHA+b3RoZXI8L3A+')"),
         {}},
        {"location.reload()", script("location.reload()"), {}},
        {"window.open",
         script("const a = window.open('http://fixture.test/popup');"
                "const b = window.open('about:blank');"
                "report('opened', a === null && b === null)"),
         "opened true"},
        {"reload that reaches the view", [](WebView& view) { ignore(view.reload()); }, {}},
    };
}

guint toplevel_count() {
    GList* windows = gtk_window_list_toplevels();
    const guint count = g_list_length(windows);
    g_list_free(windows);
    return count;
}

class Probe {
  public:
    Probe(veska::webkitgtk::GtkWebViewFactory& views, veska::webview::ViewOptions options,
          veska::platform::EventProxy proxy)
        : views_(views), options_(std::move(options)), proxy_(std::move(proxy)), tries_(tries()) {}

    // False when no view could be made.
    bool start() { return open_view(); }

    void handle(const veska::platform::Event& event, veska::platform::ControlFlow& flow) {
        if (event.kind != veska::platform::Event::Kind::User)
            return;
        if (event.text == "timeout") {
            std::printf("FAIL: %s: no answer from the page (address %s)\n", tries_[current_].name,
                        source().c_str());
            flow.exit(1);
            return;
        }
        // Page messages and the probe's own carry the try's number after the first word.
        const auto space = event.text.find(' ');
        const std::string word = event.text.substr(0, space);
        std::string rest = space == std::string::npos ? "" : event.text.substr(space + 1);
        const std::string number = std::to_string(current_);
        if (rest != number && !rest.starts_with(number + " "))
            return;
        rest = rest.substr(std::min(rest.size(), number.size() + 1));
        if (word == "loaded") {
            on_loaded(rest);
        } else if (word == "settled") {
            check_view();
            ignore(
                view_->execute_script("window.report ? report('alive', window.marker) : "
                                      "window.ipc.postMessage('alive " +
                                      number + " none')"));
        } else if (word == "alive") {
            if (rest != marker_)
                fail("the marker changed to " + rest);
            if (finish_try(flow))
                return;
        } else {
            messages_.push_back(word + " " + rest);
        }
    }

  private:
    bool open_view() {
        view_.reset();
        marker_.clear();
        uri_.clear();
        messages_.clear();
        failed_ = false;
        auto options = options_;
        std::string page(kPage);
        page.replace(page.find("@TRY@"), 5, std::to_string(current_));
        options.html = std::move(page);
        auto view = views_.create(options, veska::webview::ui_handlers(proxy_));
        if (!view)
            return false;
        view_ = std::move(view).value();
        return true;
    }

    void on_loaded(const std::string& marker) {
        if (!marker_.empty()) {
            fail("the page loaded again");
            return;
        }
        marker_ = marker;
        uri_ = source();
        // WebKit makes windows of its own (offscreen ones) while a page loads.
        windows_ = toplevel_count();
        tries_[current_].run(*view_);
        // Give WebKit time to decide, and to load whatever it did not refuse.
        g_timeout_add(
            400,
            +[](gpointer self) -> gboolean {
                auto& probe = *static_cast<Probe*>(self);
                probe.proxy_.post("settled " + std::to_string(probe.current_));
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // True when the run is over.
    bool finish_try(veska::platform::ControlFlow& flow) {
        const auto& wanted = tries_[current_].answer;
        if (!wanted.empty() &&
            std::find(messages_.begin(), messages_.end(), wanted) == messages_.end()) {
            fail("no \"" + wanted + "\"");
        }
        std::printf("%s: %s\n", failed_ ? "FAIL" : "ok", tries_[current_].name);
        failures_ += failed_ ? 1 : 0;
        if (++current_ < tries_.size() && open_view())
            return false;
        if (current_ < tries_.size()) {
            std::printf("FAIL: no view for %s\n", tries_[current_].name);
            ++failures_;
        }
        view_.reset();
        flow.exit(failures_ == 0 ? 0 : 1);
        return true;
    }

    std::string source() {
        auto uri = view_ ? view_->source() : veska::Expected<std::string>(veska::kFailed);
        return uri ? *uri : std::string("(none)");
    }

    void fail(const std::string& why) {
        std::printf("  %s: %s\n", tries_[current_].name, why.c_str());
        failed_ = true;
    }

    void check_view() {
        const auto uri = source();
        if (!uri.starts_with(veska::webview::kHtmlDocumentPrefix) || uri != uri_)
            fail("the view moved to " + uri.substr(0, 80));
        if (toplevel_count() != windows_)
            fail("a window opened");
    }

    veska::webkitgtk::GtkWebViewFactory& views_;
    veska::webview::ViewOptions options_;
    veska::platform::EventProxy proxy_;
    std::vector<Try> tries_;
    std::unique_ptr<WebView> view_;
    guint windows_ = 0;
    std::size_t current_ = 0;
    std::string marker_;
    std::string uri_;
    std::vector<std::string> messages_;
    bool failed_ = false;
    int failures_ = 0;
};

}  // namespace

// In a sanitizer build: GTK, fontconfig, D-Bus and JavaScriptCore keep allocations until exit
// that the leak check would report; they are not the probe's.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_lock_probe FOLDER\n");
        return 2;
    }
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "ui_lock_probe: cannot open the display\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    veska::webkitgtk::GtkEventLoop loop;
    veska::webkitgtk::GtkWebViewFactory views;
    auto window = loop.create_window({"Veska", 800, 600, 540, 360});
    if (!window) {
        std::fprintf(stderr, "ui_lock_probe: no window\n");
        return 2;
    }
    veska::webview::ViewOptions options;
    options.role = veska::webview::ViewRole::Chrome;
    options.parent = window->get();
    options.context =
        views.create_context(std::string(argv[1]) + "/UI", veska::webview::ContextKind::Ui);
    options.bounds = veska::webview::Rect{0, 0, 800, 600};
    options.background = veska::webview::Color{0x1F, 0x1F, 0x22, 0xFF};
    auto proxy = loop.create_proxy();
    Probe probe(views, std::move(options), proxy);
    if (!probe.start()) {
        std::fprintf(stderr, "ui_lock_probe: no view\n");
        return 2;
    }
    g_timeout_add_seconds(
        60,
        +[](gpointer data) -> gboolean {
            static_cast<veska::platform::EventProxy*>(data)->post("timeout");
            return G_SOURCE_REMOVE;
        },
        &proxy);
    return loop.run([&probe](const veska::platform::Event& event,
                             veska::platform::ControlFlow& flow) { probe.handle(event, flow); });
}
