// The veska program as the end-to-end tests run it when they need to read the UI page: the same
// start-up, views and web-process module, plus readers that copy the shield button's title
// ("Werbeblocker · 3 blockiert", "Filterfehler", …) into FILE, the address bar's text into
// FILE.bar and what the toolbar and the strip show of loads and icons into FILE.load whenever
// they change. Only this test program has the readers; nothing a page does can reach them.
//   veska_page_probe FILE

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "backends/webkitgtk/app/desktop.hpp"
#include "backends/webkitgtk/app/event_loop.hpp"
#include "backends/webkitgtk/view/view_factory.hpp"
#include "host/startup.hpp"

namespace {

struct Reader {
    std::string path;
    const char* script;
    std::string last;
    bool reading = false;
};

// The UI web view is the one web view whose document is the embedded data: page.
WebKitWebView* find_ui_view(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(widget));
        return uri && g_str_has_prefix(uri, "data:") ? WEBKIT_WEB_VIEW(widget) : nullptr;
    }
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    WebKitWebView* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child && !found; child = child->next)
        found = find_ui_view(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}

void write_file(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    if (g_file_set_contents(temporary.c_str(), text.data(), static_cast<gssize>(text.size()),
                            nullptr)) {
        std::rename(temporary.c_str(), path.c_str());
    }
}

void on_read(GObject* view, GAsyncResult* result, gpointer data) {
    auto& reader = *static_cast<Reader*>(data);
    reader.reading = false;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (!value)
        return;
    if (jsc_value_is_string(value)) {
        g_autofree char* text = jsc_value_to_string(value);
        if (reader.last != text) {
            reader.last = text;
            write_file(reader.path, reader.last);
        }
    }
    g_object_unref(value);
}

gboolean sample(gpointer data) {
    auto& reader = *static_cast<Reader*>(data);
    if (reader.reading)
        return G_SOURCE_CONTINUE;
    GList* windows = gtk_window_list_toplevels();
    WebKitWebView* ui = nullptr;
    for (GList* window = windows; window && !ui; window = window->next)
        ui = find_ui_view(GTK_WIDGET(window->data));
    g_list_free(windows);
    if (ui) {
        reader.reading = true;
        webkit_web_view_evaluate_javascript(ui, reader.script, -1, nullptr, nullptr, nullptr,
                                            on_read, &reader);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: veska_page_probe FILE\n");
        return 2;
    }
    if (!gtk_init_check(nullptr, nullptr))
        return veska::host::kExitStartupFailed;
    const char* local = std::getenv("LOCALAPPDATA");
    std::optional<std::string> local_app_data = local ? local : g_get_user_data_dir();

    static Reader shield{argv[1], "document.getElementById('shield')?.title ?? ''", {}, false};
    static Reader bar{
        std::string(argv[1]) + ".bar", "document.getElementById('bar')?.value ?? ''", {}, false};
    // {"stop":true,"line":"42%","tabs":["ring","icon","mark"]}: whether the stop button shows,
    // the progress line's width while it shows, and per tab its ring, its site's icon or the mark.
    static Reader load{std::string(argv[1]) + ".load",
                       "(() => { const stop = document.getElementById('stop'), "
                       "line = document.getElementById('progress');"
                       "return JSON.stringify({stop: !!stop && !stop.hidden,"
                       "line: line && !line.hidden ? line.style.width : '',"
                       "tabs: [...document.querySelectorAll('#tabs .tab')].map(t =>"
                       "t.classList.contains('loading') ? 'ring' :"
                       "t.querySelector('canvas') ? 'icon' : 'mark')}); })()",
                       {},
                       false};
    g_timeout_add(100, sample, &shield);
    g_timeout_add(100, sample, &bar);
    g_timeout_add(100, sample, &load);

    veska::webkitgtk::GtkEventLoop loop;
    veska::webkitgtk::GtkWebViewFactory views;
    veska::webkitgtk::GtkDesktop desktop(loop);
    return veska::host::run(loop, views, desktop, std::move(local_app_data));
}
